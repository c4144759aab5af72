// One start in a fresh process, as a host meets it, for bench/start_bench.py:
//
//   start_probe generate DIR ITEMS     description files of ITEMS items (two languages) in
//                                      DIR/qelerror and the same texts as DIR/locale/…/qelbench.mo's PO
//   start_probe MODE DIR [hold]        one start, then a line of JSON: the start's time and
//                                      the process's resident memory before and after it
//
// MODE: "library" (QelErr_Init on DIR/qelerror, from its image when there is a matching
// one, and the first lookup), "parse" (TinyXML's bare parse of every file), "gettext" (bindtextdomain and the
// first dgettext on DIR/locale), "loaded" (nothing: the library only loaded), "floor"
// (what validating the folder against its image cannot do without: listing the folder,
// one stat per description file, opening and mapping the image). With
// "hold" the process waits for a line on standard input after printing, so that the
// driver can read its memory from /proc beside others.
#include <dirent.h>
#include <fcntl.h>
#include <libintl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qelerror.h"

namespace {

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Two languages, files of 1,000 items; returns the bytes of the texts.
unsigned long long Generate(const std::string& dir, long items) {
    std::string catalogue = dir + "/qelerror";
    std::filesystem::remove_all(catalogue);
    std::filesystem::create_directories(catalogue);
    std::filesystem::create_directories(dir + "/locale/en_US/LC_MESSAGES");
    std::ofstream po(dir + "/qelbench.po");
    po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    unsigned long long text_bytes = 0;
    const long per_file = 1000;
    long per_language = items / 2;
    for (const char* language : {"en-us", "zh-cn"}) {
        for (long first = 0, module = 0; first < per_language; first += per_file, ++module) {
            std::ofstream file(catalogue + "/m" + std::to_string(module) + "." + language + ".xml");
            file << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QelError Description=\"Module " << module << "\">\n";
            for (long code = 0; code < per_file && first + code < per_language; ++code) {
                char message[128];
                std::snprintf(message, sizeof message, "%s: module %ld failed with condition number %ld", language,
                              module, code);
                std::string suggestion = "Check the settings of part " + std::to_string(code % 97) + ".";
                text_bytes += std::strlen(message) + 1 + suggestion.size() + 1;
                file << "  <Item Code=\"" << code << "\" Description=\"" << message << "\" Suggestion=\""
                     << suggestion << "\"/>\n";
                po << "\nmsgid \"" << language << "|m" << module << "|" << code << "\"\nmsgstr \"" << message
                   << "\"\n";
            }
            file << "</QelError>\n";
        }
    }
    return text_bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "generate") == 0) {
        std::printf("{\"text_bytes\": %llu}\n", Generate(argv[2], std::atol(argv[3])));
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: start_probe generate DIR ITEMS | start_probe MODE DIR [hold]\n");
        return 2;
    }
    std::string mode = argv[1];
    std::string dir = argv[2];
    std::vector<std::string> files;
    if (mode == "parse") {
        for (const auto& entry : std::filesystem::directory_iterator(dir + "/qelerror")) {
            if (entry.path().extension() == ".xml") files.push_back(entry.path());
        }
    }
    setenv("QELERROR_CATALOGUE_DIR", (dir + "/qelerror").c_str(), 1);
    std::string locale = dir + "/locale";
    // A host sets its locale at its own start, not gettext's.
    if (mode == "gettext") std::setlocale(LC_ALL, "en_US.UTF-8");
    long before = ResidentKb();
    auto begin = std::chrono::steady_clock::now();
    int loaded = 0;
    const char* first_answer = "";
    if (mode == "library") {
        loaded = QelErr_Init();
        // And the first lookup, as gettext's start includes its first dgettext: a start
        // from an image checks the slots a lookup reads at that lookup.
        first_answer = QelErr_GetErrorMessageEx("en-us", "m0", 1);
    } else if (mode == "parse") {
        for (const std::string& file : files) {
            TiXmlDocument document;
            loaded += document.LoadFile(file) ? 1 : 0;
        }
    } else if (mode == "floor") {
        std::string folder = dir + "/qelerror";
        if (DIR* listing = opendir(folder.c_str())) {
            while (dirent* entry = readdir(listing)) {
                size_t length = std::strlen(entry->d_name);
                struct stat info;
                if (length > 4 && std::strcmp(entry->d_name + length - 4, ".xml") == 0 &&
                    stat((folder + "/" + entry->d_name).c_str(), &info) == 0) {
                    ++loaded;
                }
            }
            closedir(listing);
        }
        int fd = open((folder + "/qelerror.image").c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (fd >= 0 && fstat(fd, &info) == 0) {
            void* mapped = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
            if (mapped != MAP_FAILED) {
                first_answer = static_cast<const char*>(mapped);  // the header's first byte read
                if (*first_answer == '\0') loaded = -1;
                munmap(mapped, static_cast<size_t>(info.st_size));
            }
        }
        if (fd >= 0) close(fd);
    } else if (mode == "gettext") {
        bindtextdomain("qelbench", locale.c_str());
        loaded = std::strcmp(dgettext("qelbench", "en-us|m0|1"), "en-us|m0|1") != 0 ? 1 : 0;
    }
    auto end = std::chrono::steady_clock::now();
    if (mode == "library" && loaded > 0 && *first_answer == '\0') std::fprintf(stderr, "the first lookup missed\n");
    long after = ResidentKb();
    std::printf("{\"ms\": %.4f, \"rss_before_kb\": %ld, \"rss_after_kb\": %ld, \"loaded\": %d}\n",
                std::chrono::duration<double, std::milli>(end - begin).count(), before, after, loaded);
    std::fflush(stdout);
    if (argc > 3 && std::strcmp(argv[3], "hold") == 0) {
        char line[16];
        if (std::fgets(line, sizeof line, stdin) == nullptr) return 0;
    }
    return 0;
}
