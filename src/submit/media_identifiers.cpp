// The disc's identifiers under MEDIA_IDENTIFIERS, one ALBUM_IDENTIFIER each.
#include "platform/strings.h"
#include "submit/submit_log.h"
#include "submit/track_submit.h"
#include "xml/xml_errors.h"
#include "xml/xml_tree.h"

namespace {

constexpr char kIdSource[] = "Murlowick";

// Appends one ALBUM_IDENTIFIER holding `child_name` with the identifier as its text and, for
// an ID, its SOURCE and NAME. Chained on `running`, so the first failure stops the rest;
// true when the identifier went in whole.
bool add_identifier(DiagnosticsLog* log, uXMLElement* media, uint32_t* running,
                    const char16_t* message, const char16_t* identifier, const char* child_name,
                    const char* id_name) {
    uXMLElement* album = nullptr;
    *running = uXMLAddNewChildIfOk(media, *running, "ALBUM_IDENTIFIER", nullptr, &album);
    if (*running != kXmlOk || album == nullptr) {
        return false;
    }
    submit_log(log, kLogInfo, message);
    // Disc identifiers travel in the ANSI code page: they are plain ASCII by contract.
    TempText<char> ansi = text_wide_to_ansi(identifier);
    if (!ansi) {
        // An identifier that cannot be converted counts as not given; its empty holder goes.
        uXMLRemoveChild(media, album, true);
        return false;
    }
    uXMLElement* child = nullptr;
    *running = uXMLAddNewChildIfOk(album, *running, child_name, ansi.get(), &child);
    if (id_name != nullptr) {
        *running = uXMLSetAttrIfOk(child, *running, "SOURCE", kIdSource);
        *running = uXMLSetAttrIfOk(child, *running, "NAME", id_name);
    }
    return *running == kXmlOk;
}

}  // namespace

int32_t TrackSubmit::AddMediaIdentifiers(const char16_t* toc, const char16_t* mui,
                                         const char16_t* media_id) {
    int32_t result = kSubmitMissing;
    // Empty identifiers count as given here, so they still make an (empty) holder below.
    if (toc == nullptr && mui == nullptr && media_id == nullptr) {
        return kSubmitMissing;
    }
    if (document_ == nullptr) {
        return kSubmitWrongState;
    }
    uXMLElement* media = uXMLFindChild(document_, "MEDIA_IDENTIFIERS");
    if (media == nullptr &&
        (uXMLAddNewChildIfOk(document_, kXmlOk, "MEDIA_IDENTIFIERS", nullptr, &media) != kXmlOk ||
         media == nullptr)) {
        return kSubmitMissing;
    }

    uint32_t running = kXmlOk;
    if (plat_has_text(toc) &&
        add_identifier(log_, media, &running, u"Adding TOC", toc, "TOC", nullptr)) {
        result = kSubmitOk;
    }
    if (plat_has_text(mui) &&
        add_identifier(log_, media, &running, u"Adding MUI", mui, "ID", "MUI")) {
        result = kSubmitOk;
    }
    if (plat_has_text(media_id) &&
        add_identifier(log_, media, &running, u"Adding Media ID", media_id, "ID", "MEDIA_ID")) {
        result = kSubmitOk;
    }
    return result;
}
