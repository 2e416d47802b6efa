/*
 * Walks the store's submissions in id order and writes each as one JSON line or XML element, with
 * the cursor at the end. export_submissions turns the request's since and after into a starting
 * id, reads page by page and hands each submission to json_line or xml_record, which both go
 * through kFields and fall back to base64 for bytes their format cannot hold. The two parse
 * functions make the format and the time a request carries from text. That time needs the fixed
 * shape parse_export_time gives it, because since is compared with received as plain text.
 */
#include "export/submission_export.h"

#include <array>
#include <cstring>
#include <vector>

#include "net/base64.h"
#include "platform/plat_ptr.h"
#include "utf8_text.h"
#include "xml/xml.h"
#include "xml/xml_tree_holder.h"

namespace {

struct Field {
    const char* json;
    const char* xml;
    const std::string SubmissionRecord::*value;
};

// Both formats write the fields in this order, after the id, which is a number and so is handled
// apart from the table. A field added here reaches both formats at once; the size in the array's
// type has to grow with it.
constexpr std::array<Field, 10> kFields = {{
    {"received", "RECEIVED", &SubmissionRecord::received},
    {"client_ident", "CLIENT", &SubmissionRecord::client_ident},
    {"user_ident", "USER", &SubmissionRecord::user_ident},
    {"session_id", "SESSION", &SubmissionRecord::session_id},
    {"request_ident", "REQUEST", &SubmissionRecord::request_ident},
    {"data_type", "TYPE", &SubmissionRecord::data_type},
    {"subtype", "SUBTYPE", &SubmissionRecord::subtype},
    {"submit_ident", "IDENT", &SubmissionRecord::submit_ident},
    {"encoding", "ENCODING", &SubmissionRecord::encoding},
    {"payload", "PAYLOAD", &SubmissionRecord::payload},
}};

bool base64(const std::string& bytes, std::string* text) {
    // Base64 makes four characters of three bytes, so the largest input let through, 2147483647
    // bytes, gives 2863311532 characters, which still fit in 32 bits.
    if (bytes.size() > UINT32_MAX / 2) {
        return false;
    }
    PlatPtr<char> encoded;
    uint32_t length = 0;
    if (base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<uint32_t>(bytes.size()), encoded.out(), &length, false) != 0) {
        return false;
    }
    text->assign(encoded.get(), length);
    return true;
}

void append_json_string(std::string* out, const std::string& text) {
    out->push_back('"');
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back(c);
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            *out += escaped;
        } else {
            out->push_back(c);
        }
    }
    out->push_back('"');
}

bool json_line(const SubmissionRecord& s, std::string* line) {
    *line = "{\"id\":" + std::to_string(s.id);
    for (const Field& field : kFields) {
        const std::string& value = s.*field.value;
        *line += ",\"";
        *line += field.json;
        // The key is still open at this point, because the value decides how it ends: "payload"
        // for text, "payload_base64" for other bytes.
        if (utf8_valid(value)) {
            *line += "\":";
            append_json_string(line, value);
            continue;
        }
        std::string encoded;
        if (!base64(value, &encoded)) {
            return false;
        }
        *line += "_base64\":";
        append_json_string(line, encoded);
    }
    *line += "}\n";
    return true;
}

// Whether an XML parser hands the text back byte for byte: UTF-8 without the control
// characters XML cannot carry, and without CR, which it would turn into LF.
bool xml_carries(const std::string& text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n') {
            return false;
        }
    }
    return utf8_valid(text);
}

bool xml_record(const SubmissionRecord& s, std::string* text) {
    XmlTree record(uXMLCreateElement("SUBMISSION", nullptr));
    const std::string id = std::to_string(s.id);
    // rc runs through the steps below, starting at 1 when the element could not be made, so one
    // check before rendering covers them.
    uint32_t rc = record ? uXMLAddNewChildIfOk(record.get(), 0, "ID", id.c_str(), nullptr) : 1;
    for (const Field& field : kFields) {
        const std::string& value = s.*field.value;
        uXMLElement* child = nullptr;
        if (xml_carries(value)) {
            rc = uXMLAddNewChildIfOk(record.get(), rc, field.xml, nullptr, &child);
            // After a failed add child may still be null, so the text is set only while rc is 0.
            rc = rc == 0 ? uXMLSetTextN(child, value.data(), static_cast<uint32_t>(value.size()))
                         : rc;
            continue;
        }
        std::string encoded;
        // An earlier failure ends the record here, before a value is encoded for nothing.
        if (rc != 0 || !base64(value, &encoded)) {
            return false;
        }
        rc = uXMLAddNewChildIfOk(record.get(), rc, field.xml, encoded.c_str(), &child);
        rc = uXMLSetAttrIfOk(child, rc, "FORM", "base64");
    }
    PlatPtr<char> rendered(rc == 0 ? uXMLRenderToStrEx(record.get(), false, true, true) : nullptr);
    if (!rendered) {
        return false;
    }
    *text = rendered.get();
    return true;
}

bool put(std::FILE* out, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

StoreStatus cannot_write() {
    return StoreStatus::failure("cannot write the export");
}

}  // namespace

bool parse_export_format(const std::string& text, ExportFormat* format) {
    if (text == "jsonl" || text == "xml") {
        *format = text == "jsonl" ? ExportFormat::kJsonl : ExportFormat::kXml;
        return true;
    }
    return false;
}

bool parse_export_time(const std::string& text, std::string* time_text) {
    // Digits where the pattern has 9, the pattern's own character elsewhere.
    const auto matches = [&text](const char* pattern) {
        if (text.size() != std::strlen(pattern)) {
            return false;
        }
        for (size_t i = 0; i < text.size(); ++i) {
            const bool digit = text[i] >= '0' && text[i] <= '9';
            if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) {
                return false;
            }
        }
        return true;
    };
    // Each accepted form is completed to the same 20 characters, so the positions read below hold
    // for all three: 2024-03-01 becomes 2024-03-01T00:00:00Z.
    std::string full;
    if (matches("9999-99-99")) {
        full = text + "T00:00:00Z";
    } else if (matches("9999-99-99T99:99:99")) {
        full = text + "Z";
    } else if (matches("9999-99-99T99:99:99Z")) {
        full = text;
    } else {
        return false;
    }
    const auto number = [&full](size_t at, size_t length) {
        // std::stoi cannot throw here, as matches let only digits through at these positions.
        return std::stoi(full.substr(at, length));
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month is checked before it indexes kDays. 2024-02-29 passes, with 28 + 1 days allowed;
    // 1900-02-29 does not, since 1900 divides by 100 but not by 400.
    if (month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1] + (month == 2 && leap ? 1 : 0) || number(11, 2) > 23 ||
        number(14, 2) > 59 || number(17, 2) > 59) {
        return false;
    }
    *time_text = full;
    return true;
}

StoreStatus export_submissions(Store& store, const ExportRequest& request, std::FILE* out,
                               ExportResult* result) {
    *result = ExportResult{};
    result->cursor = request.after;
    int64_t after = request.after;
    if (!request.since.empty()) {
        // This lookup comes before any output, so a store failure here leaves out untouched. The
        // walk then starts just below the id found: with after 10 and first 50 it goes on from 49,
        // so 50 can still be read.
        int64_t first = 0;
        StoreStatus found = store.read([&](StoreReader& reader) {
            return reader.first_submission_since(request.since, &first);
        });
        if (!found.ok) {
            return found;
        }
        // Nothing since then: the walk starts past every id there is.
        after = first == 0 ? INT64_MAX : std::max(after, first - 1);
    }
    const bool xml = request.format == ExportFormat::kXml;
    if (xml && !put(out, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<SUBMISSIONS>\n")) {
        return cannot_write();
    }
    std::vector<SubmissionRecord> page;
    std::string text;
    // With nothing to walk, the output still gets its opening and a cursor equal to the request's
    // after.
    bool more = after != INT64_MAX;
    while (more) {
        page.clear();
        StoreStatus status = store.read([&](StoreReader& reader) {
            return reader.submissions_after(after, kExportPageRows, &page);
        });
        if (!status.ok) {
            return status;
        }
        // A full page may have more behind it; a shorter one is the last. 128 submissions take two
        // full pages and a third, empty read.
        more = page.size() == kExportPageRows;
        for (const SubmissionRecord& submission : page) {
            // Moves past skipped submissions too, so the next page does not bring them again; the
            // result's cursor moves only with those written.
            after = submission.id;
            if (request.limit != 0 && result->written == request.limit) {
                // The break leaves only this page's loop; clearing more ends the outer one.
                more = false;
                break;
            }
            // A clock set back may have stamped a later id earlier.
            if (!request.since.empty() && submission.received < request.since) {
                continue;
            }
            if (!(xml ? xml_record(submission, &text) : json_line(submission, &text))) {
                return StoreStatus::failure("no memory for submission " +
                                            std::to_string(submission.id));
            }
            if (!put(out, text)) {
                return cannot_write();
            }
            ++result->written;
            result->cursor = submission.id;
        }
    }
    const std::string cursor = std::to_string(result->cursor);
    const std::string count = std::to_string(result->written);
    text = xml ? "<CURSOR AFTER=\"" + cursor + "\" COUNT=\"" + count + "\"/>\n</SUBMISSIONS>\n"
               : "{\"cursor\":" + cursor + ",\"count\":" + count + "}\n";
    // fwrite may only have filled the stream's buffer, so a full disk can first show at the flush.
    if (!put(out, text) || std::fflush(out) != 0) {
        return cannot_write();
    }
    return {};
}
