/* Every SDK header in one translation unit, module.h before host.h as a plug-in that is also a
 * host would have them, compiled as C and as C++ in each standard a host may use (see
 * CMakeLists.txt). The few uses below make each language's form of the declarations do
 * something, so a header that parses but cannot be used fails too. */
#include "zelt/com.h"
#include "zelt/host.h"
#include "zelt/module.h"
#include "zelt/plugin.h"

#ifdef __cplusplus
/* An interface implemented as a C++ host implements it. */
struct Disc final : IHostDisc {
    HRESULT WOM_STDCALL QueryInterface(const IID&, void** object) override {
        *object = this;
        return 0;
    }
    ULONG WOM_STDCALL AddRef() override { return 1; }
    ULONG WOM_STDCALL Release() override { return 1; }
    HRESULT WOM_STDCALL GetMediaId(BSTR* text) override { return answer(text); }
    HRESULT WOM_STDCALL GetMui(BSTR* text) override { return answer(text); }
    HRESULT WOM_STDCALL GetDiscKey(BSTR* text) override { return answer(text); }

  private:
    static HRESULT answer(BSTR* text) {
        *text = nullptr;
        return 0;
    }
};

int32_t create(const WorkOrderManagerInterface* manager, WomWorkOrder** work_order) {
    static Disc disc;
    return manager->WomCreateWorkOrder(work_order, &disc, 1);
}

bool is_disc(const IID& iid) {
    return iid.Data1 == IID_IHostDisc.Data1;
}
#else
/* The same in C: a method table and an object that points at it. */
static HRESULT WOM_STDCALL disc_query(IHostDisc* self, const IID* iid, void** object) {
    (void)iid;
    *object = self;
    return 0;
}
static ULONG WOM_STDCALL disc_count(IHostDisc* self) {
    (void)self;
    return 1;
}
static HRESULT WOM_STDCALL disc_text(IHostDisc* self, BSTR* text) {
    (void)self;
    *text = 0;
    return 0;
}
static const IHostDiscVtbl disc_methods = {disc_query, disc_count, disc_count,
                                           disc_text,  disc_text,  disc_text};

int32_t create(const WorkOrderManagerInterface* manager, WomWorkOrder** work_order);
int32_t create(const WorkOrderManagerInterface* manager, WomWorkOrder** work_order) {
    static IHostDisc disc = {&disc_methods};
    return manager->WomCreateWorkOrder(work_order, &disc, 1);
}

int is_disc(const IID* iid);
int is_disc(const IID* iid) {
    return iid->Data1 == IID_IHostDisc.Data1;
}
#endif

/* A plug-in's table, as every plug-in fills it. */
static const char* name(void) {
    return "name";
}
const SigGenInterface* table(void);
const SigGenInterface* table(void) {
    static const SigGenInterface siggen = {
        {0, "id", ZELT_TABLE_REVISION, ZELT_TABLE_VERSION, 0, 0, 0},
        ZELT_SIGGEN_REVISION,
        0,
        0,
        0,
        0,
        0,
        name,
        name,
        0,
        0,
        0};
    return &siggen;
}
