// wom-service export: the stored submissions handed to the next stage, in id order, read page
// by page so memory stays bounded whatever the database's size, and ended by a cursor (the
// last id written) from which a later run goes on with --after.
//
// jsonl: one JSON object per submission and line ({"id":1,"received":...,"payload":...}), then
// the line {"cursor":ID,"count":N}. xml: one document, <SUBMISSIONS> holding a <SUBMISSION>
// per submission (a child element per field) and last <CURSOR AFTER="ID" COUNT="N"/>. A field
// whose bytes are not UTF-8 text (or, in XML, hold a control character XML cannot carry) is
// written in Base64, as "NAME_base64" in JSON and with FORM="base64" in XML, so every byte
// arrives as it was stored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "store.h"

enum class ExportFormat { kJsonl, kXml };

struct ExportRequest {
    ExportFormat format = ExportFormat::kJsonl;
    std::string since;   // a time text: only submissions received at or after it; empty: all
    int64_t after = 0;   // only ids above this
    uint64_t limit = 0;  // at most this many; 0: no bound
};

struct ExportResult {
    uint64_t written = 0;
    int64_t cursor = 0;  // the last id written, or the request's after when none was
};

// Submissions read from the store at once: the bound on what an export holds in memory.
inline constexpr uint32_t kExportPageRows = 64;

bool parse_export_format(const std::string& text, ExportFormat* format);
/* "jsonl" or "xml"; false for anything else. */
bool parse_export_time(const std::string& text, std::string* time_text);
/* "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS" (a trailing "Z" allowed), UTC, as the time text the
   store writes ("YYYY-MM-DDTHH:MM:SSZ"); false for anything else or a date that does not
   exist. */

WOM_WUR StoreStatus export_submissions(Store& store, const ExportRequest& request, std::FILE* out,
                                       ExportResult* result);
/* Writes the submissions request names to out in its format, then the cursor; *result says
   how many were written and the cursor. A failure when the store cannot be read or out cannot
   be written (the cursor is then not written, and what was written is to be exported again
   from the last cursor that was). */
