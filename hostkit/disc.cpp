// A disc as the host hands it to a work order.
#include "hostkit/host_core.h"
#include "hostkit/objects.h"
#include "hostkit/unknown_methods.h"
#include "platform/com/guid.h"

namespace hostkit {

// Copies four fields and leaves disc.cache out, so the object keeps answering with these values
// even if the state's disc is changed or removed.
HostDisc::HostDisc(std::shared_ptr<HostCore> core, const Disc& disc)
    : KitObject(std::move(core), Kind::kDisc),
      key_(disc.key),
      media_id_(disc.media_id),
      mui_(disc.mui),
      skip_(disc.skip) {}

HOSTKIT_UNKNOWN_METHODS(HostDisc)

void* HostDisc::FindInterface(const IID& iid, Op* query) {
    // *query is set only on a match; on null, DoQueryInterface answers E_NOINTERFACE before any
    // rule or call count is consulted.
    if (iid == IID_IHostDisc) {
        *query = Op::kQueryDisc;
        return static_cast<IHostDisc*>(this);
    }
    if (iid == IID_IHostDiscStatus) {
        *query = Op::kQueryDiscStatus;
        return static_cast<IHostDiscStatus*>(this);
    }
    return nullptr;
}

HRESULT HostDisc::GetMediaId(BSTR* media_id) {
    // The reference return type matters: AnswerText keeps only a view of the result, and a lambda
    // returning a copy would leave that view dangling.
    return AnswerText(Op::kDiscGetMediaId, media_id,
                      [this]() -> const std::u16string& { return media_id_; });
}

HRESULT HostDisc::GetMui(BSTR* mui) {
    return AnswerText(Op::kDiscGetMui, mui, [this]() -> const std::u16string& { return mui_; });
}

HRESULT HostDisc::GetDiscKey(BSTR* disc_key) {
    return AnswerText(Op::kDiscGetDiscKey, disc_key,
                      [this]() -> const std::u16string& { return key_; });
}

HRESULT HostDisc::GetSkipFlag(int32_t* skip) {
    return AnswerValue(Op::kDiscStatusGetSkipFlag, skip, [this] { return skip_; });
}

}  // namespace hostkit
