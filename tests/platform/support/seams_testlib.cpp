// A tiny library for the dynamic-library seam: its counter lives in the library's own data, so
// it starts again from zero only when the library was really unmapped and mapped anew.
extern "C" __attribute__((visibility("default"))) int seams_testlib_bump() {
    static int calls = 0;
    return ++calls;
}
