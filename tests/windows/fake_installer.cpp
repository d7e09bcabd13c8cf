// Records where it runs from and the arguments it was started with (command_record.h), then ends. The record is
// written beside its final name and renamed into place, so that a reader never sees half of it.
#include <windows.h>
#include <shellapi.h>

#include "command_record.h"

using namespace quorvane::testing;

int wmain() {
  const std::wstring target = environment(record_variable);
  if (target.empty()) return 2;
  std::wstring self(32767, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::string record = to_utf8(self) + '\0';
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int index = 1; index < count; ++index) record += to_utf8(arguments[index]) + '\0';
  LocalFree(arguments);

  const std::wstring partial = target + L".part";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const bool complete = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr) &&
                        written == record.size();
  CloseHandle(file);
  if (!complete || !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 4;
  return 0;
}
