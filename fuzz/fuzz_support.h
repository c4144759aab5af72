// Checks shared by the tracking harnesses.
#ifndef QELERROR_FUZZ_SUPPORT_H
#define QELERROR_FUZZ_SUPPORT_H

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qelerror.h"
#include "support/qlog.h"
#include "support/xml_guard.h"

// libFuzzer's once-per-process set-up: the library's records are dropped.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::OverrideLogSink(&qel::DropLogRecord);
    return 0;
}

namespace fuzz {

inline void Require(bool condition) {
    if (!condition) std::abort();
}

// Every read path of the bound business; what is stored must read back as a
// well-formed document of the required shape, and a stack with at most ten entries.
inline void CheckReads(const std::string& id) {
    int len = -1;
    int result = QelErr_GetComponentErrorXml(nullptr, 0, &len);
    Require(result == QELERR_OK && len >= 1);
    std::vector<char> buffer(static_cast<size_t>(len) + 1, 'x');
    int small = len;
    Require(QelErr_GetComponentErrorXml(buffer.data(), len - 1, &small) == QELERR_BUFFER_TOO_SMALL && small == len);
    Require(buffer[0] == 'x');
    Require(QelErr_GetComponentErrorXml(buffer.data(), len, &small) == QELERR_OK);
    Require(std::strlen(buffer.data()) == static_cast<size_t>(len) - 1);
    Require(GetComponentErrorXml() == buffer.data());

    _COMERRSTACK_ stack;
    int stack_result = QelErr_GetComponentErrorStack(&stack);
    Require(stack_result == QELERR_OK && stack.count <= 10);

    if (len == 1) return;  // a business without document
    // What is stored is never deeper than the limit, and reads back as it was checked.
    qel::XmlCheck check = qel::CheckXmlText(buffer.data(), static_cast<size_t>(len) - 1, qel::XmlEncoding::kUtf8);
    Require(check.refusal == qel::XmlRefusal::kNone && check.depth <= qel::kMaxXmlNesting);
    TiXmlDocument document;
    document.Parse(buffer.data(), nullptr, TIXML_ENCODING_UTF8);
    Require(!document.Error());
    const TiXmlElement* message = document.FirstChildElement("Message");
    Require(message != nullptr);
    const TiXmlElement* business = message->FirstChildElement("Business");
    Require(business != nullptr && business->Attribute("ID") != nullptr && id == business->Attribute("ID"));
    Require(business->Attribute("Result") != nullptr && std::strcmp(business->Attribute("Result"), "FAILURE") == 0);
    const TiXmlElement* list = message->FirstChildElement("ErrorList");
    Require(list != nullptr);
    for (const TiXmlElement* info = list->FirstChildElement("ErrInfo"); info != nullptr;
         info = info->NextSiblingElement("ErrInfo")) {
        Require(info->Attribute("ComName") != nullptr && info->Attribute("ErrCode") != nullptr &&
                info->Attribute("Time") != nullptr);
    }
}

// A recording into whatever is stored succeeds and puts the new entry first.
inline void CheckRecording(const std::string& id) {
    Require(QelErr_SetComponentError("fuzz", 7, "%s", "after") == QELERR_OK);
    CheckReads(id);
    _COMERRSTACK_ stack;
    Require(QelErr_GetComponentErrorStack(&stack) == QELERR_OK && stack.count >= 1);
    Require(std::strcmp(stack.entries[0].com_name, "fuzz") == 0 && stack.entries[0].error_code == 7);
}

}  // namespace fuzz

#endif
