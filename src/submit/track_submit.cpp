/*
 * Collects what one upload needs: the setters turn the caller's wide texts into UTF-8 copies that
 * the object owns, and Submit later reads them through the getters. Create must come before
 * SetClientInfo, which writes to the document as well as to the fields; the other setters here
 * work without a document. A conversion that fails leaves its field null, which only SetClientInfo
 * reports, for the ident, version and name.
 */
#include "submit/track_submit.h"

#include <cstring>
#include <new>

#include "platform/memory.h"
#include "platform/strings.h"
#include "submit/submit_log.h"
#include "xml/xml_tree.h"

TrackSubmit::TrackSubmit(DiagnosticsLog* log) : log_(log) {}

// The document is a raw pointer and needs this call; the kept texts free themselves.
TrackSubmit::~TrackSubmit() {
    ReleaseDocument();
}

int32_t TrackSubmit::Create(const char* version) {
    // Overwriting the pointer would lose the document already owned, so the caller must release
    // that one first.
    if (document_ != nullptr) {
        return kSubmitWrongState;
    }
    TempText<char16_t> wide_version = text_ansi_to_wide(version);
    submit_log(log_, kLogInfo, u"Creating new TrackSubmit %ws", wide_version.get());
    document_ = uXMLCreateElement("TRACK_SUBMIT", nullptr);
    if (document_ == nullptr) {
        return kSubmitNoMemory;
    }
    // A null version is no error: the document then simply has no VERSION.
    if (version != nullptr && uXMLSetAttr(document_, "VERSION", version) != 0) {
        submit_log(log_, kLogError, u"Failed to add attribute %ws %ws = %ws", u"TRACK_SUBMIT",
                   u"VERSION", wide_version.get());
        // Without this the half-made document would stay, and the next Create would answer
        // kSubmitWrongState.
        ReleaseDocument();
        return kSubmitDocumentFailed;
    }
    return kSubmitOk;
}

void TrackSubmit::ReleaseDocument() {
    uXMLReleaseElement(&document_);
}

int32_t TrackSubmit::SetUserValidation(const char16_t* user_ident, const char16_t* user_ident_tag) {
    user_ident_ = ToUtf8(user_ident);
    user_ident_tag_ = ToUtf8(user_ident_tag);
    return kSubmitOk;
}

int32_t TrackSubmit::SetOverrideUrl(const char* url) {
    // The old copy goes before url is read, so url must not point into it. It also means that a
    // failed allocation leaves no URL rather than the former one.
    override_url_.reset();
    if (url == nullptr || url[0] == 0) {
        return kSubmitOk;
    }
    // Looks at no more than 259 bytes: a URL of 300 is cut to its first 259 and takes a block of
    // 260 with the closing zero.
    size_t length = strnlen(url, kSubmitOverrideUrlChars);
    override_url_.reset(new (std::nothrow) char[length + 1]);
    if (!override_url_) {
        return kSubmitNoMemory;
    }
    std::memcpy(override_url_.get(), url, length);
    override_url_[length] = 0;
    return kSubmitOk;
}

int32_t TrackSubmit::SetClientInfo(const char16_t* client_ident, const char16_t* client_ident_tag,
                                   const char16_t* client_name, const char16_t* client_version) {
    if (document_ == nullptr) {
        return kSubmitWrongState;
    }
    client_ident_ = ToUtf8(client_ident);
    client_ident_tag_ = ToUtf8(client_ident_tag);
    // Only the ident is required; a missing tag passes here and is logged by Submit.
    if (!client_ident_) {
        return kSubmitMissing;
    }
    if (uXMLSetAttr(document_, "CLIENT_ID", client_ident_.get()) != 0) {
        return kSubmitDocumentFailed;
    }
    client_version_ = ToUtf8(client_version);
    if (!client_version_) {
        return kSubmitMissing;
    }
    if (uXMLSetAttr(document_, "CLIENT_VERSION", client_version_.get()) != 0) {
        return kSubmitDocumentFailed;
    }
    // The name is not kept in a field: it reaches the service only as the document's attribute,
    // while ident and version are also passed on as validation info.
    Utf8Text name = ToUtf8(client_name);
    if (!name) {
        return kSubmitMissing;
    }
    if (uXMLSetAttr(document_, "CLIENT_NAME", name.get()) != 0) {
        return kSubmitDocumentFailed;
    }
    return kSubmitOk;
}

int32_t TrackSubmit::SetProxyInfo(const char16_t* host, int32_t port, const char16_t* user,
                                  const char16_t* password) {
    proxy_host_.reset();
    if (host != nullptr && host[0] != 0) {
        // The password stays out of the log.
        submit_log(log_, kLogInfo, u"Setting proxy info: %ws:%d:%ws", host, port,
                   user != nullptr ? user : u"");
        proxy_host_ = ToUtf8(host);
    }
    // Stored even without a host, where Submit ignores them.
    proxy_port_ = port;
    proxy_user_ = ToUtf8(user);
    // Kept in the memory layer, whose blocks are wiped when a secret goes; the conversion's own
    // block is wiped here.
    Utf8Text converted = ToUtf8(password);
    proxy_password_.reset(converted ? plat_strdup(converted.get()) : nullptr);
    // Done whether or not the copy above could be made, and before converted releases its block.
    if (converted) {
        plat_mem_wipe(converted.get(), static_cast<uint32_t>(std::strlen(converted.get())));
    }
    return kSubmitOk;
}

int32_t TrackSubmit::SetSubmitIdent(const char16_t* ident) {
    submit_ident_.reset();
    if (ident != nullptr && ident[0] != 0) {
        submit_log(log_, kLogInfo, u"Setting submit ident: %ws", ident);
        // If the conversion fails the ident stays unset, and Submit then sends an empty one.
        submit_ident_ = ToUtf8(ident);
    }
    return kSubmitOk;
}
