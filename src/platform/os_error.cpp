#include "platform/os_error.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include <locale.h>

namespace quorvane::platform {
namespace {

struct ErrnoCode {
  int posix_errno;
  int windows_code;
};

// A table rather than a switch: some of these names share a value on other systems.
constexpr std::array errno_codes{
    ErrnoCode{ENOENT, 2},
    ErrnoCode{ENOTDIR, 3},
    ErrnoCode{EMFILE, 4},
    ErrnoCode{ENFILE, 4},
    ErrnoCode{EACCES, 5},
    ErrnoCode{EPERM, 5},
    ErrnoCode{EROFS, 5},
    ErrnoCode{EISDIR, 5},
    ErrnoCode{EBADF, 6},
    ErrnoCode{ENOMEM, 8},
    ErrnoCode{EXDEV, 17},
    ErrnoCode{EBUSY, 32},
    ErrnoCode{ETXTBSY, 32},
    ErrnoCode{EINVAL, 87},
    ErrnoCode{ENOSPC, 112},
    ErrnoCode{EDQUOT, 112},
    ErrnoCode{ENOTEMPTY, 145},
    ErrnoCode{EEXIST, 183},
    ErrnoCode{ENAMETOOLONG, 206},
    ErrnoCode{EFBIG, 223},
    ErrnoCode{EIO, 1117},
    ErrnoCode{ELOOP, 1921},
};

constexpr int general_failure_code = 31;

struct LocaleFree {
  void operator()(locale_t locale) const { freelocale(locale); }
};
using OwnedLocale = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree>;

// The messages come in the language of the user's environment but always encoded as UTF-8, because every
// failure text ends up in JSON for the page; gettext converts to the codeset of LC_CTYPE, hence C.UTF-8
// there. Built per call: these texts are written only on failure, and the environment may have changed.
OwnedLocale make_message_locale() {
  OwnedLocale user{newlocale(LC_ALL_MASK, "", locale_t{})};
  if (!user) {
    user.reset(newlocale(LC_ALL_MASK, "C", locale_t{}));
  }
  if (!user) {
    return user;
  }
  // newlocale consumes its base on success and leaves it untouched on failure.
  if (const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", user.get()); utf8 != locale_t{}) {
    static_cast<void>(user.release());
    user.reset(utf8);
  }
  return user;
}

std::string_view trim_trailing_space(std::string_view text) {
  const auto end = text.find_last_not_of(" \t\n\v\f\r");
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string system_message(int posix_errno) {
  const OwnedLocale locale = make_message_locale();
  if (!locale) {
    return {};
  }
  const char* message = strerror_l(posix_errno, locale.get());
  return message == nullptr ? std::string{} : std::string{trim_trailing_space(message)};
}

}  // namespace

int windows_error_code(int posix_errno) {
  for (const auto& entry : errno_codes) {
    if (entry.posix_errno == posix_errno) {
      return entry.windows_code;
    }
  }
  return general_failure_code;
}

std::string os_error_text(int posix_errno) {
  std::string text = system_message(posix_errno);
  if (text.empty()) {
    text = "Erreur système " + std::to_string(posix_errno);
  }
  text += " (os error ";
  text += std::to_string(windows_error_code(posix_errno));
  text += ')';
  return text;
}

}  // namespace quorvane::platform
