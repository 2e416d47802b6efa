#include "submit/upload_streams.h"

#include "opaque/opaque.h"

UploadStreams::UploadStreams() {
    // Without kept streams every body gets fresh ones: slower, never wrong.
    if (QVOSIFNewStreams(&streams_) != 0) {
        streams_ = nullptr;
    }
}

UploadStreams::~UploadStreams() {
    QVOSIFFreeStreams(&streams_);
}
