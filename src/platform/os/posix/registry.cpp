#include "platform/os/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace {

// The default value, written as @ in the file, is stored with an empty name.
struct RegValue {
    std::string name;
    uint32_t type;
    std::string data;  // REG_SZ: the text with its terminator; REG_DWORD: four bytes
};

constexpr const char* kRootName = "HKEY_CURRENT_USER";

// Folds ASCII letters only, independent of the locale; other bytes must match exactly.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Both texts hold at least a.size() characters.
bool same_prefix(const std::string& a, const char* b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Comparing sizes first is what meets the length condition of same_prefix.
bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && same_prefix(a, b.c_str());
}

// A key exists when it has a section of its own or one of a subkey.
bool names_key_or_subkey(const std::string& section, const std::string& key) {
    if (section.size() < key.size()) {
        return false;
    }
    if (!same_name(section.substr(0, key.size()), key)) {
        return false;
    }
    // The backslash test keeps whole components apart: for key "A\B", section "A\B\C" counts but
    // "A\BC" does not.
    return section.size() == key.size() || section[key.size()] == '\\';
}

// The first usable variable decides, even if its file does not exist. With none usable the path is
// empty, which read_file refuses.
std::string registry_path() {
    const char* explicit_path = std::getenv("ZELT_REGISTRY");
    if (explicit_path != nullptr && explicit_path[0] != 0) {
        return explicit_path;
    }
    // A relative XDG_CONFIG_HOME is to be ignored, as the base-directory rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/murlowick/registry.reg";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != 0) {
        return std::string(home) + "/.config/murlowick/registry.reg";
    }
    return {};
}

bool read_file(const std::string& path, std::string* text) {
    if (path.empty()) {
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (file == nullptr) {
        return false;
    }
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        text->append(chunk, got);
    }
    // fread returns zero at the end and on an error alike; this tells them apart. On failure the
    // text may hold part of the file.
    return std::ferror(file.get()) == 0;
}

// Reads a quoted text at line[*pos] (which is the opening quote) with \\ and \" escapes.
bool parse_quoted(const std::string& line, size_t* pos, std::string* out) {
    size_t i = *pos + 1;
    while (i < line.size()) {
        char c = line[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (c == '\\') {
            // No other escape is accepted, so a lone backslash, as in "C:\dir", makes the whole
            // line malformed.
            if (i + 1 >= line.size() || (line[i + 1] != '\\' && line[i + 1] != '"')) {
                return false;
            }
            c = line[++i];
        }
        out->push_back(c);
        ++i;
    }
    return false;  // no closing quote
}

void skip_blanks(const std::string& line, size_t* pos) {
    while (*pos < line.size() && (line[*pos] == ' ' || line[*pos] == '\t')) {
        ++*pos;
    }
}

// One value line; false when it is malformed or of a type we do not carry.
bool parse_value(const std::string& line, RegValue* value) {
    size_t pos = 0;
    // The caller must pass a non-empty line that starts with a quote or @, as load_key checks.
    if (line[0] == '@') {
        pos = 1;
    } else if (!parse_quoted(line, &pos, &value->name)) {
        return false;
    }
    skip_blanks(line, &pos);
    if (pos >= line.size() || line[pos] != '=') {
        return false;
    }
    ++pos;
    skip_blanks(line, &pos);
    if (pos < line.size() && line[pos] == '"') {
        if (!parse_quoted(line, &pos, &value->data)) {
            return false;
        }
        // The terminator counts in the size a query reports, so "abc" takes four bytes.
        value->data.push_back('\0');
        value->type = kRegTypeString;
    } else if (line.size() - pos > 6 && same_name(line.substr(pos, 6), "dword:")) {
        pos += 6;
        uint32_t number = 0;
        size_t digits = 0;
        while (pos < line.size() && hex_digit_value(line[pos]) >= 0) {
            number = (number << 4) | static_cast<uint32_t>(hex_digit_value(line[pos]));
            ++pos;
            ++digits;
        }
        // More than eight digits would have shifted high bits out of number, so such a line is
        // refused.
        if (digits == 0 || digits > 8) {
            return false;
        }
        // The number is kept in the machine's own byte order, so dword:0000001f reads back as the
        // integer 31.
        value->data.assign(reinterpret_cast<const char*>(&number), sizeof number);
        value->type = kRegTypeDword;
    } else {
        return false;
    }
    skip_blanks(line, &pos);
    // Anything but blanks after the value makes the line malformed.
    return pos == line.size();
}

void trim(std::string* line) {
    // Dropping the carriage return lets files with CRLF line ends parse the same way.
    size_t end = line->find_last_not_of(" \t\r");
    size_t begin = line->find_first_not_of(" \t");
    if (end == std::string::npos) {
        line->clear();
    } else {
        *line = line->substr(begin, end - begin + 1);
    }
}

}  // namespace

struct OsRegKeyTag {
    std::string path;  // "HKEY_CURRENT_USER\\Software\\Murlowick"
    std::vector<RegValue> values;
};

namespace {

// One object lives for the whole process, and os_reg_close_key recognises it by address.
OsRegKeyTag* root_key() {
    static OsRegKeyTag root{kRootName, {}};
    return &root;
}

// Collects the values of one section from the file's text; false when the key does not exist
// there.
bool load_key_from(std::string text, OsRegKeyTag* key) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    bool exists = same_name(key->path, kRootName);
    bool inside = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        trim(&line);
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            // A broken header ends the current section, so its values are not taken for ours.
            inside = false;
            if (line.back() != ']' || line.size() < 3) {
                continue;
            }
            std::string section = line.substr(1, line.size() - 2);
            inside = same_name(section, key->path);
            exists = exists || names_key_or_subkey(section, key->path);
            continue;
        }
        if (!inside || (line[0] != '"' && line[0] != '@')) {
            continue;
        }
        RegValue value{{}, kRegTypeNone, {}};
        if (!parse_value(line, &value)) {
            continue;
        }
        bool replaced = false;
        for (RegValue& old : key->values) {
            if (same_name(old.name, value.name)) {
                old = std::move(value);  // as an import would: the later line wins
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            key->values.push_back(std::move(value));
        }
    }
    return exists;
}

// The same from the file; a file that cannot be read holds no keys.
bool load_key(OsRegKeyTag* key) {
    std::string text;
    if (!read_file(registry_path(), &text)) {
        return same_name(key->path, kRootName);
    }
    return load_key_from(std::move(text), key);
}

// os_reg_open_key's work with the way the key is loaded given.
template <typename Load>
int32_t open_key(OsRegKey parent, const char* subkey, OsRegKey* result, Load load) {
    if (result == nullptr) {
        return kRegInvalidParameter;
    }
    *result = nullptr;
    if (parent == nullptr) {
        return kRegInvalidHandle;
    }
    try {
        auto key = std::make_unique<OsRegKeyTag>();
        key->path = parent->path;
        if (subkey != nullptr && subkey[0] != 0) {
            key->path += '\\';
            key->path += subkey;
        }
        if (!load(key.get())) {
            return kRegNotFound;
        }
        *result = key.release();
        return kRegOk;
    } catch (const std::bad_alloc&) {
        return kRegNoMemory;
    }
}

}  // namespace

OsRegKey os_reg_current_user() {
    return root_key();
}

int32_t os_reg_open_key(OsRegKey parent, const char* subkey, uint32_t /*options*/,
                        uint32_t /*access*/, OsRegKey* result) {
    return open_key(parent, subkey, result, load_key);
}

#ifdef WOM_TEST_HOOKS
int32_t os_reg_test_open_text(const char* text, uint32_t length, const char* subkey,
                              OsRegKey* result) {
    if (text == nullptr && length != 0) {
        return kRegInvalidParameter;
    }
    return open_key(root_key(), subkey, result, [&](OsRegKeyTag* key) {
        return load_key_from(std::string(text != nullptr ? text : "", length), key);
    });
}
#endif

int32_t os_reg_query_value(OsRegKey key, const char* name, uint32_t* type, uint8_t* data,
                           uint32_t* size) {
    if (key == nullptr) {
        return kRegInvalidHandle;
    }
    if (data != nullptr && size == nullptr) {
        return kRegInvalidParameter;
    }
    // A null name asks for the default value.
    const char* wanted = name == nullptr ? "" : name;
    for (const RegValue& value : key->values) {
        if (value.name.size() != std::strlen(wanted) || !same_prefix(value.name, wanted)) {
            continue;
        }
        if (type != nullptr) {
            *type = value.type;
        }
        auto needed = static_cast<uint32_t>(value.data.size());
        if (data != nullptr) {
            // The caller learns the needed size and its buffer stays untouched, though type has
            // already been written. Passing null data gets the same size with kRegOk.
            if (*size < needed) {
                *size = needed;
                return kRegMoreData;
            }
            std::memcpy(data, value.data.data(), needed);
        }
        if (size != nullptr) {
            *size = needed;
        }
        return kRegOk;
    }
    return kRegNotFound;
}

int32_t os_reg_close_key(OsRegKey key) {
    // The root has static storage and must never be deleted; closing it or null still reports
    // success.
    if (key != nullptr && key != root_key()) {
        delete key;
    }
    return kRegOk;
}
