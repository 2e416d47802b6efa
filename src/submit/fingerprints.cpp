// The generator's fingerprints under FINGERPRINTS, each with the description of its source.
#include <cstring>

#include "submit/submit_log.h"
#include "submit/track_submit.h"
#include "xml/xml_errors.h"
#include "xml/xml_parse.h"
#include "xml/xml_tree.h"
#include "xml/xml_tree_holder.h"

namespace {

constexpr char kCdKind[] = "CDDA";
constexpr int32_t kCdBitRate = 1411200;  // 44,100 Hz x 16 bits x 2 channels

bool named(const uXMLElement* element, const char* name) {
    const char* own = uXMLGetName(element);
    return own != nullptr && std::strcmp(own, name) == 0;
}

// Appends a leaf with the wide text in UTF-8; a text that will not convert fails the step
// rather than leave a leaf without its value.
uint32_t add_text_child(uXMLElement* parent, uint32_t earlier, const char* name,
                        const char16_t* text, uXMLElement** child) {
    if (earlier != kXmlOk) {
        return earlier;
    }
    char* utf8 = text_wide_to_utf8(text);
    if (utf8 == nullptr && text != nullptr && text[0] != 0) {
        return kXmlNoMemory;
    }
    uint32_t result = uXMLAddNewChildIfOk(parent, kXmlOk, name, utf8, child);
    text_free(&utf8);
    return result;
}

}  // namespace

int32_t TrackSubmit::AddFingerprintData(int32_t track_number, const char* data_kind,
                                        const void* data, uint32_t length) {
    if (document_ == nullptr) {
        return kSubmitWrongState;
    }
    // The whole name, terminator included: "CDDA2" is another kind.
    if (data_kind == nullptr || std::strcmp(data_kind, kCdKind) != 0) {
        return kSubmitMissing;
    }
    XmlTree parsed;
    if (data == nullptr ||
        uXMLParseBuf(static_cast<const char*>(data), length, parsed.out()) != kXmlOk || !parsed) {
        return kSubmitDocumentFailed;
    }
    uXMLElement* fingerprints = uXMLFindChild(document_, "FINGERPRINTS");
    if (fingerprints == nullptr &&
        (uXMLAddNewChildIfOk(document_, kXmlOk, "FINGERPRINTS", nullptr, &fingerprints) != kXmlOk ||
         fingerprints == nullptr)) {
        return kSubmitDocumentFailed;
    }

    const bool many = named(parsed.get(), "FINGERPRINTS");
    uint32_t count = 0;
    XmlTree candidate;
    if (many) {
        count = uXMLGetChildCount(parsed.get());
        if (count == 0) {
            return kSubmitDocumentFailed;
        }
    } else if (named(parsed.get(), "FINGERPRINT")) {
        count = 1;
        candidate.reset(uXMLCopyElement(parsed.get(), true));
        if (!candidate) {
            return kSubmitDocumentFailed;
        }
    } else {
        return kSubmitDocumentFailed;
    }

    int32_t result = kSubmitMissing;
    // Walked along the sibling links: looking each child up by index would make a long list
    // quadratic.
    const uXMLElement* next_child = many ? parsed.get()->first_child : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (many) {
            const uXMLElement* child = next_child;
            next_child = child != nullptr ? child->next_sibling : nullptr;
            candidate.reset(child != nullptr ? uXMLCopyElement(child, true) : nullptr);
            if (!candidate) {
                result = kSubmitDocumentFailed;
                break;
            }
        }
        if (uXMLGetName(candidate.get()) == nullptr) {
            result = kSubmitDocumentFailed;
            break;
        }
        if (!named(candidate.get(), "FINGERPRINT")) {
            candidate.reset();
            continue;
        }
        // Set last, so a generator's own TRACK_ORDINAL gives way and the attribute ends up last.
        if (uXMLSetULongAttrIfOk(candidate.get(), kXmlOk, "TRACK_ORDINAL",
                                 static_cast<uint32_t>(track_number)) != kXmlOk) {
            result = kSubmitDocumentFailed;
            break;
        }
        // A fingerprint without its source description still counts; the service decides.
        (void)AddSourceInfo(candidate.get(), u"CD Track", u"CDDA", u"CD Audio", kCdBitRate,
                            u"CONSTANT");
        uXMLAddChild(fingerprints, candidate.release());
        result = kSubmitOk;
    }
    submit_log(log_, kLogInfo, u"Added FP/DSP data (%d bytes) (%d fingerprint(s))",
               static_cast<int32_t>(length), static_cast<int32_t>(count));
    return result;
}

int32_t TrackSubmit::AddSourceInfo(uXMLElement* element, const char16_t* file_name,
                                   const char16_t* encoding_type, const char16_t* encoding_detail,
                                   int32_t bit_rate, const char16_t* bit_rate_type) {
    if (element == nullptr) {
        return kSubmitMissing;
    }
    uXMLElement* source = nullptr;
    // A source that could not be added shows as the null checked below.
    (void)uXMLAddNewChildIfOk(element, kXmlOk, "SOURCE_FILE", nullptr, &source);
    if (source == nullptr) {
        submit_log(log_, kLogError, u"Adding source info to track submit: Out of memory!");
        return kSubmitNoMemory;
    }

    bool failed = false;
    if (add_text_child(source, kXmlOk, "ENCODING_TYPE", encoding_type, nullptr) != kXmlOk) {
        submit_log(log_, kLogError, u"Adding source info to track submit: failed to add type %ws",
                   encoding_type);
        failed = true;
    }
    if (add_text_child(source, kXmlOk, "ENCODING_DETAIL", encoding_detail, nullptr) != kXmlOk) {
        submit_log(log_, kLogError, u"Adding source info to track submit: failed to add format %ws",
                   encoding_detail);
        failed = true;
    }
    uXMLElement* bitrate = nullptr;
    if (uXMLAddNewLongChildIfOk(source, kXmlOk, "BITRATE", bit_rate, &bitrate) != kXmlOk) {
        submit_log(log_, kLogError, u"Adding source info to track submit: failed to add bitrate %d",
                   bit_rate);
        failed = true;
    }
    // The service reads a bitrate without its units as bps.
    (void)uXMLSetAttr(bitrate, "UNITS", "bps");
    // A TYPE that cannot be set shows up as the file name step it stops.
    char* type = text_wide_to_utf8(bit_rate_type);
    uint32_t chained = (type == nullptr && bit_rate_type != nullptr && bit_rate_type[0] != 0)
                           ? kXmlNoMemory
                           : uXMLSetAttrIfOk(bitrate, kXmlOk, "TYPE", type);
    text_free(&type);
    if (add_text_child(source, chained, "FILENAME", file_name, nullptr) != kXmlOk) {
        submit_log(log_, kLogError,
                   u"Adding source info to track submit: failed to add filename %ws", file_name);
        failed = true;
    }
    if (failed) {
        uXMLRemoveChild(element, source, true);
        return kSubmitMissing;
    }
    return kSubmitOk;
}
