// The current user's registry as the Windows tree's tests write it: HKEY_CURRENT_USER pointed
// at a key of this test process alone while the object lives (RegOverridePredefKey), so tests
// running side by side never see each other's values, and values written with RegSetValueExA.
// Windows only; the POSIX tree writes the registry file the seam reads instead.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class PrivateCurrentUser {
  public:
    PrivateCurrentUser();
    /* Makes HKCU\Software\WomTests\<process id> afresh and puts it in place of
       HKEY_CURRENT_USER for this process; ok() tells whether that worked. */
    ~PrivateCurrentUser();
    /* Puts the real HKEY_CURRENT_USER back and removes the private key with all below it. */
    PrivateCurrentUser(const PrivateCurrentUser&) = delete;
    PrivateCurrentUser& operator=(const PrivateCurrentUser&) = delete;

    // False when the private key could not be made or put in place.
    bool ok() const { return root_ != nullptr; }

    static bool remove(const char* subkey);
    /* Removes HKCU\<subkey> and everything below it; true when it is gone afterwards (or was
       not there). */
    static bool set_dword(const char* subkey, const char* name, uint32_t value);
    /* A REG_DWORD under HKCU\<subkey>, the key made when missing; false when either fails. */
    static bool set_string(const char* subkey, const char* name, const std::string& value);
    /* A REG_SZ of the text and its terminator, the same way. */

    static bool write_key(const std::vector<std::string>& lines);
    /* Replaces the values of HKCU\Software\Murlowick with lines of the .reg export form the
       POSIX tests write: "name"=dword:0000000a (hexadecimal, not checked) or "name"="text" (no
       escapes); blank lines are skipped. No lines leave the key there without values. False
       for a line of another form, the lines before it written, or when the registry refuses. */

  private:
    HKEY root_ = nullptr;
    std::string name_;
};

#endif  // _WIN32
