// What the page may reach: the addresses the web view may show, the links it may open in the system browser,
// and the shell's operations it may call.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "shell/page_address.h"
#include "shell/shell_operations.h"
#include "shell/site_link.h"

namespace quorvane::shell {
namespace {

struct LinkCase {
  std::string_view address;
  std::optional<std::string_view> opened;
};

void PrintTo(const LinkCase& link, std::ostream* out) { *out << '"' << link.address << '"'; }

class SiteLinkTest : public testing::TestWithParam<LinkCase> {};

TEST_P(SiteLinkTest, OpensOnlyTheProductsSiteAsParsed) {
  auto opened = site_link_to_open(GetParam().address);
  if (GetParam().opened) {
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, *GetParam().opened);
  } else {
    EXPECT_EQ(opened, std::nullopt) << *opened;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SiteLinkTest,
    testing::Values(
        LinkCase{"https://quorvane.example/fr/news/pings-tactiques", "https://quorvane.example/fr/news/pings-tactiques"},
        LinkCase{"https://quorvane.example/register?from=launcher#top",
                 "https://quorvane.example/register?from=launcher#top"},
        LinkCase{"https://quorvane.example", "https://quorvane.example/"},
        // What the browser is given is the parsed address, written back.
        LinkCase{"HTTPS://Quorvane.Example:443/a/../b", "https://quorvane.example/b"},
        LinkCase{"https://quorvane.example/x y", "https://quorvane.example/x%20y"},
        // Another site that merely starts with the same text, or hides behind a user name.
        LinkCase{"https://quorvane.example.evil.test/", std::nullopt},
        LinkCase{"https://quorvane.example@evil.test/", std::nullopt},
        LinkCase{"https://evil.test/https://quorvane.example/", std::nullopt},
        LinkCase{"https://user:secret@quorvane.example/", std::nullopt},
        LinkCase{"https://quorvane.example:8443/", std::nullopt},
        LinkCase{"http://quorvane.example/", std::nullopt},
        LinkCase{"mailto:support@quorvane.example", std::nullopt},
        LinkCase{"tel:+33100000000", std::nullopt},
        LinkCase{"file:///etc/passwd", std::nullopt},
        LinkCase{"javascript:alert(1)", std::nullopt},
        LinkCase{"/fr/news", std::nullopt},
        LinkCase{"", std::nullopt},
        LinkCase{"https://[::1/", std::nullopt}));

TEST(PageAddressTest, OnlyThePagesOwnOrigin) {
  EXPECT_TRUE(is_page_address(PAGE_URI));
  EXPECT_TRUE(is_page_address("quorvane://launcher/assets/velk-logo.png"));
  for (std::string_view elsewhere : {"quorvane://other/index.html", "quorvane://launcher:1/index.html",
                                     "quorvane://user@launcher/index.html", "quorvane:launcher/index.html",
                                     "https://quorvane.example/", "about:blank", "data:text/html,x",
                                     "file:///index.html", ""}) {
    EXPECT_FALSE(is_page_address(elsewhere)) << elsewhere;
  }
}

TEST(ShellOperationsTest, ThePageMayListenAndOpenSiteLinksOnly) {
  EXPECT_EQ(find_shell_operation("shell:event.listen"), ShellOperation::listen);
  EXPECT_EQ(find_shell_operation("shell:event.unlisten"), ShellOperation::unlisten);
  EXPECT_EQ(find_shell_operation("shell:opener.open_url"), ShellOperation::open_link);
  for (std::string_view refused : {"shell:event.emit", "shell:event.emit_to", "shell:opener.open_path",
                                   "shell:opener.reveal_item_in_dir", "shell:dialog.open", "shell:dialog.save",
                                   "shell:dialog.message", "shell:updater.check",
                                   "shell:updater.download_and_install"}) {
    EXPECT_EQ(find_shell_operation(refused), ShellOperation::not_allowed) << refused;
  }
  for (std::string_view unknown : {"shell:Event.listen", "shell:event.listen ", "shell:window.close", "", "shell:"}) {
    EXPECT_EQ(find_shell_operation(unknown), ShellOperation::unknown) << unknown;
  }
}

TEST(ShellOperationsTest, RefusalIsAJsonString) {
  EXPECT_EQ(not_allowed_refusal("shell:dialog.open"), R"("Command shell:dialog.open not allowed by ACL")");
  EXPECT_EQ(not_allowed_refusal("a\"b"), R"("Command a\"b not allowed by ACL")");
}

}  // namespace
}  // namespace quorvane::shell
