# The threads runtime that mingw-w64's posix thread model links into the DLL
# (winpthreads, from libwinpthread.a under -static) takes one TLS index for its own
# per-thread data the first time the C++ runtime calls pthread_once (a function-local
# static, the locale, the exception machinery), and nothing ever gives it back: every
# LoadLibrary/FreeLibrary of the DLL costs the process one of its 1,088 indexes, and
# after about a thousand cycles TlsAlloc fails for everyone in it.
#
# The index lives in a variable private to the runtime's object, and so do the other
# things the runtime keeps for the life of the process: the calling thread's record (a
# duplicated thread handle, an event, its keys' values) and the lock of its keys (a
# read-write lock made of two semaphores). This links a copy of that object in which
# the index, the thread-detach callback and the keys' lock are visible, so that the
# DLL's unload can give them all back (src/support/win32/threads.cpp). The copy is
# made once, at configure time, from the toolchain's own archive.
#
#   QELERROR_THREADS_RUNTIME_OBJECT  the object to link in place of the archive's
#                                    (empty when the toolchain has no static winpthreads)
set(QELERROR_THREADS_RUNTIME_OBJECT "")
execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread.a
  OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(NOT failed AND IS_ABSOLUTE "${archive}" AND EXISTS "${archive}")
  set(member libwinpthread_la-thread.o)
  set(work ${CMAKE_BINARY_DIR}/threads-runtime)
  set(object ${work}/thread-slot-visible.o)
  file(MAKE_DIRECTORY ${work})
  execute_process(COMMAND ${CMAKE_AR} x ${archive} ${member} WORKING_DIRECTORY ${work}
    RESULT_VARIABLE failed)
  if(NOT failed)
    # "_pthread_tls", "__dyn_tls_pthread" (stdcall) and "_pthread_key_lock" in C, with
    # the i686 underscore.
    execute_process(COMMAND ${CMAKE_OBJCOPY} --globalize-symbol=__pthread_tls
                            --globalize-symbol=___dyn_tls_pthread@12 --globalize-symbol=__pthread_key_lock
                            ${work}/${member} ${object}
      RESULT_VARIABLE failed)
  endif()
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_NM} ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  endif()
  if(NOT failed AND symbols MATCHES "[0-9a-f]+ D __pthread_tls\n" AND symbols MATCHES "[0-9a-f]+ T ___dyn_tls_pthread@12\n"
     AND symbols MATCHES "[0-9a-f]+ D __pthread_key_lock\n" AND symbols MATCHES "[0-9a-f]+ B __pthread_key_dest\n")
    set(QELERROR_THREADS_RUNTIME_OBJECT ${object})
  else()
    message(WARNING "winpthreads' TLS index, thread-detach callback or key lock was not found in "
                    "${archive}(${member}): the DLL loses one TLS index and what the runtime keeps per load and unload")
  endif()
endif()
