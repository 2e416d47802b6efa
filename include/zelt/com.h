/* COM basics the SDK's interfaces are built on: HRESULT, GUID, BSTR and IUnknown.
 *
 * On Windows they are the system's own. Elsewhere this header defines them with the same
 * layout: a BSTR is 16-bit text with its byte length in the 32 bits before it, allocated and
 * freed on the C heap, so a BSTR the host allocates may be freed by the module and the other
 * way round. Usable from C and C++; in C an interface is a struct whose first field points at
 * its table of methods (lpVtbl), each method taking the object first.
 *
 * The SDK's headers need C99 or C++11 at least: <stdint.h>, variadic macros and defaulted
 * destructors have no older form.
 */
#ifndef ZELT_COM_H
#define ZELT_COM_H

#include <stdint.h>

#ifdef _WIN32
#include <unknwn.h>
#include <wtypes.h>
#define WOM_STDCALL STDMETHODCALLTYPE
#else

/* The calling convention of interface methods: __stdcall on 32-bit Windows, the default
 * elsewhere. */
#define WOM_STDCALL

/* Success when not negative. */
typedef int32_t HRESULT;

typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;

/* Null is a valid BSTR and reads as empty. Its unit is char16_t; C99 has no <uchar.h>, and there
 * the unit is uint_least16_t, which is what C11's char16_t is. */
#if defined(__cplusplus)
typedef char16_t* BSTR;
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#include <uchar.h>
typedef char16_t* BSTR;
#else
typedef uint_least16_t* BSTR;
#endif

/* Reference counts, as Windows' IUnknown returns them; objects declare AddRef and Release with
 * it so that the same source builds on both systems. */
typedef uint32_t ULONG;

#endif /* _WIN32 */

/* Defines an interface id usable in both languages, e.g.
 * ZELT_DEFINE_IID(IID_IFoo, 0x12345678, 0x1234, 0x1234, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE,
 * 0xF0) */
#if defined(__cplusplus) && \
    (__cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))
#define ZELT_DEFINE_IID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    inline constexpr IID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#define ZELT_REFIID const IID&
#elif defined(__cplusplus)
/* Before C++17 there are no inline variables: each translation unit has its own copy, which
 * compares equal to every other. */
#define ZELT_DEFINE_IID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    static constexpr IID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#define ZELT_REFIID const IID&
#else
#define ZELT_DEFINE_IID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    static const IID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#define ZELT_REFIID const IID*
#endif

#ifndef _WIN32

ZELT_DEFINE_IID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x46);

#ifdef __cplusplus
struct IUnknown {
    /* S_OK with an added reference in *object, or E_NOINTERFACE with *object null. */
    virtual HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) = 0;
    /* The new reference count. */
    virtual ULONG WOM_STDCALL AddRef() = 0;
    /* The new reference count; the object is gone at 0. */
    virtual ULONG WOM_STDCALL Release() = 0;

  protected:
    /* Objects go away through Release, never through a delete of the interface; no virtual
     * destructor either, since it would take a slot in the table COM defines. */
    ~IUnknown() = default;
};
#else
typedef struct IUnknown IUnknown;
typedef struct IUnknownVtbl {
    HRESULT(WOM_STDCALL* QueryInterface)(IUnknown* self, const IID* iid, void** object);
    ULONG(WOM_STDCALL* AddRef)(IUnknown* self);
    ULONG(WOM_STDCALL* Release)(IUnknown* self);
} IUnknownVtbl;
struct IUnknown {
    const IUnknownVtbl* lpVtbl;
};
#endif

#endif /* !_WIN32 */

/* Declaring an interface once for both languages: in C++ an abstract struct deriving from
 * IUnknown, in C a method table that begins with IUnknown's three methods.
 *
 *   ZELT_INTERFACE(IFoo)
 *       ZELT_METHOD(IFoo, GetBar, BSTR* bar)
 *   ZELT_INTERFACE_END(IFoo)
 */
#ifdef __cplusplus
#define ZELT_INTERFACE(iface) struct iface : public IUnknown {
#define ZELT_METHOD(iface, method, ...) virtual HRESULT WOM_STDCALL method(__VA_ARGS__) = 0;
#define ZELT_INTERFACE_END(iface) \
  protected:                      \
    ~iface() = default;           \
    }                             \
    ;
#else
#define ZELT_INTERFACE(iface)                                                              \
    typedef struct iface##Vtbl {                                                           \
        HRESULT(WOM_STDCALL* QueryInterface)(iface * self, const IID* iid, void** object); \
        ULONG(WOM_STDCALL* AddRef)(iface * self);                                          \
        ULONG(WOM_STDCALL* Release)(iface * self);
#define ZELT_METHOD(iface, method, ...) HRESULT(WOM_STDCALL* method)(iface * self, __VA_ARGS__);
#define ZELT_INTERFACE_END(iface)  \
    }                              \
    iface##Vtbl;                   \
    struct iface {                 \
        const iface##Vtbl* lpVtbl; \
    };
#endif

#endif /* ZELT_COM_H */
