/*
 * Checks the utility functions: IsJapanese against combinations of LC_ALL, LC_MESSAGES and LANG
 * set through LocaleEnvironment, GetVersionString against the build's version macro,
 * LoadBitmapResource replacing a bitmap whole or leaving it as it was when the resource is
 * missing, and OpenURL passing addresses to the desktop as seen by UrlCatcher.
 */
#include "components/uFMXUtils.h"

#include "tests/support/localeEnvironment.h"
#include "tests/support/urlCatcher.h"

#include <gtest/gtest.h>

TEST(IsJapanese, FollowsTheLanguageOfTheMessagesLocale)
{
    // Only a language part of lowercase "ja" counts: "jpn" and "JA_JP.UTF-8" are expected false,
    // while a modifier such as "@cjknarrow" is still accepted.
    const struct
    {
        // The first set, non-empty entry in this order decides, as the rows with all three set
        // show; nullptr leaves a variable unset.
        std::array<const char *, 3> environment; // LC_ALL, LC_MESSAGES, LANG
        bool japanese;
    } cases[] = {
        {{nullptr, nullptr, "ja_JP.UTF-8"}, true},
        {{nullptr, nullptr, "ja"}, true},
        {{nullptr, nullptr, "ja_JP@cjknarrow"}, true},
        {{nullptr, nullptr, "en_US.UTF-8"}, false},
        {{nullptr, nullptr, "C"}, false},
        {{nullptr, nullptr, "C.UTF-8"}, false},
        {{nullptr, nullptr, nullptr}, false},
        {{nullptr, nullptr, "jpn"}, false},
        {{nullptr, nullptr, "JA_JP.UTF-8"}, false},
        {{"ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8"}, true},
        {{"en_US.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8"}, false},
        {{nullptr, "ja_JP.UTF-8", "en_US.UTF-8"}, true},
        {{nullptr, "en_GB.UTF-8", "ja_JP.UTF-8"}, false},
        {{"", "", "ja_JP.UTF-8"}, true}, // empty counts as unset
    };
    for (const auto &c : cases) {
        const auto show = [](const char *value) { return value ? value : "(unset)"; };
        SCOPED_TRACE(testing::Message() << "LC_ALL=" << show(c.environment[0])
                                        << " LC_MESSAGES=" << show(c.environment[1])
                                        << " LANG=" << show(c.environment[2]));
        // Built inside the loop body, so each row's environment lasts for its own expectation
        // only.
        LocaleEnvironment environment(c.environment);
        EXPECT_EQ(IsJapanese(), c.japanese);
    }
}

TEST(GetVersionString, IsTheProjectVersion)
{
    EXPECT_EQ(GetVersionString(), QStringLiteral(RELIEVA_PROJECT_VERSION));
}

TEST(LoadBitmapResource, ReplacesTheWholeBitmap)
{
    QImage bitmap;
    // The first load gives a 60x60 colour icon; the second load into the same object must leave
    // nothing of it and equal a fresh read of the same Qt resource.
    ASSERT_TRUE(LoadBitmapResource(bitmap, QStringLiteral("ABOUT_ICN60")));
    EXPECT_EQ(bitmap.size(), QSize(60, 60));
    EXPECT_FALSE(bitmap.isGrayscale());

    ASSERT_TRUE(LoadBitmapResource(bitmap, QStringLiteral("ABOUT_SKINW")));
    EXPECT_EQ(bitmap.size(), QSize(512, 256));
    EXPECT_EQ(bitmap, QImage(QStringLiteral(":/ABOUT_SKINW")));
}

TEST(LoadBitmapResource, AMissingResourceRaisesAnErrorNamingIt)
{
    // Starts as 7x7 so the last check can show that a failed load leaves the target untouched.
    QImage bitmap(7, 7, QImage::Format_ARGB32);
    try {
        LoadBitmapResource(bitmap, QStringLiteral("ABOUT_NOTHING"));
        // Reached only if the call returns normally; an exception of another type escapes the
        // catch and fails the test as well.
        FAIL() << "no error";
    } catch (const EResNotFound &error) {
        EXPECT_NE(std::string(error.what()).find("ABOUT_NOTHING"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(bitmap.size(), QSize(7, 7));
}

TEST(OpenURL, HandsTheAddressToTheDesktop)
{
    UrlCatcher browser(QStringLiteral("https"));
    OpenURL(QStringLiteral("https://relieva.example/en/"));
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://relieva.example/en/"))});
}

TEST(OpenURL, AnAddressNobodyOpensIsIgnored)
{
    // A scheme nothing handles and an empty string must both return without throwing; SUCCEED
    // records that the test got this far.
    OpenURL(QStringLiteral("relieva-nowhere:page"));
    OpenURL(QString());
    SUCCEED();
}
