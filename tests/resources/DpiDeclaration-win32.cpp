// Reads a launcher executable's DPI-awareness declaration the way the loader does when it starts
// the program: an activation context made from the file's process manifest, asked for its window
// settings.
//   dpi-declaration LAUNCHER.exe DPI_AWARENESS DPI_AWARE
// Prints what the system read ("none" for a setting that is not there) and exits 0 when both are
// the expected ones, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {
const wchar_t* const Settings2005 = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
const wchar_t* const Settings2016 = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";

class TActivationContext {
public:
  explicit TActivationContext(const wchar_t* AExecutable) {
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = AExecutable;
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    FHandle = CreateActCtxW(&request);
    if (FHandle == INVALID_HANDLE_VALUE)
      throw std::runtime_error("no activation context from the file's manifest, error " +
                               std::to_string(GetLastError()));
  }
  ~TActivationContext() { ReleaseActCtx(FHandle); }
  TActivationContext(const TActivationContext&) = delete;
  TActivationContext& operator=(const TActivationContext&) = delete;

  // The setting's text, or "none" when the manifest does not name it.
  std::wstring Setting(const wchar_t* ANamespace, const wchar_t* AName) const {
    wchar_t value[256] = {};
    SIZE_T written = 0;
    if (QueryActCtxSettingsW(0, FHandle, ANamespace, AName, value, 256, &written)) return value;
    const DWORD error = GetLastError();
    if (error == ERROR_SXS_KEY_NOT_FOUND) return L"none";
    throw std::runtime_error("QueryActCtxSettingsW failed, error " + std::to_string(error));
  }

private:
  HANDLE FHandle;
};

bool Check(const wchar_t* AName, const std::wstring& AFound, const wchar_t* AExpected) {
  const bool same = AFound == AExpected;
  std::wprintf(L"%ls: %ls%ls%ls\n", AName, AFound.c_str(), same ? L"" : L", expected ",
               same ? L"" : AExpected);
  return same;
}
} // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dpi-declaration LAUNCHER.exe DPI_AWARENESS DPI_AWARE\n");
    return 2;
  }
  try {
    const TActivationContext context(argv[1]);
    const bool awareness =
        Check(L"dpiAwareness", context.Setting(Settings2016, L"dpiAwareness"), argv[2]);
    const bool aware = Check(L"dpiAware", context.Setting(Settings2005, L"dpiAware"), argv[3]);
    return awareness && aware ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dpi-declaration: %s\n", error.what());
    return 1;
  }
}
