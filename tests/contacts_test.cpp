/*
 * Tests the search for a firm's contacts in HTML. FindContacts adds e-mail addresses and social
 * profiles to a SiteContacts, ProfileOf classifies a single link, ContactPageOf picks the site's
 * contacts page, and contact_text::Read turns a page into visible text plus its links. Page cases
 * run as parameterized suites grouped by theme, and each compares the list found, in page order,
 * with the expected one. Further tests check that calls on one SiteContacts add only new items and
 * report them through a ContactLog. Others check that concurrent calls agree with a single call,
 * and that large hostile pages yield nothing.
 */
#include "harvest/contacts.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "support/watchdog.h"

#include <QStringList>
#include <ostream>
#include <thread>
#include <vector>

#include "harvest/contact_text.h"
#include "harvest/profile_links.h"

namespace {

// The page address for most cases. Relative links resolve against it, and a contacts page must lie
// on its host.
const QString kHome = u"https://firma.ru/"_qs;

// Uses a fresh SiteContacts on every call, so the result holds only this page's addresses, in the
// order FindContacts stored them.
QStringList EmailsOf(const QString& page) {
  SiteContacts contacts;
  FindContacts(page, kHome, contacts);
  QStringList addresses;
  for (const FoundEmail& email : contacts.emails) addresses.append(email.address);
  return addresses;
}

// Each profile as "kind url".
QStringList ProfilesOf(const QString& page, const QString& pageUrl = kHome) {
  SiteContacts contacts;
  // pageUrl matters because scheme-relative profile links take its scheme (see
  // SchemeOfTheLinkWithoutOneIsThePages).
  FindContacts(page, pageUrl, contacts);
  QStringList profiles;
  for (const FoundProfile& profile : contacts.profiles) {
    profiles.append(profile.kind + u' ' + profile.url);
  }
  return profiles;
}

// found is the expected list in page order. An empty list means the page must yield nothing.
struct PageCase {
  const char* name;
  QString page;
  QStringList found;
};

// gtest uses this PrintTo to show a parameter, so a failure prints the case name instead of
// dumping the whole page.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

// Test names come from the case names, so within a suite each name must be unique and made only of
// letters, digits and underscores.
std::string NameOf(const testing::TestParamInfo<PageCase>& info) { return info.param.name; }

// ---------------------------------------------------------------------------------------------
// E-mail addresses

class EmailTest : public testing::TestWithParam<PageCase> {};

// Runs against every EmailTest suite instantiated below. The suite prefix (AsWritten, Disguised,
// and so on) groups the cases by theme.
TEST_P(EmailTest, FindsTheFirmsAddresses) {
  EXPECT_EQ(EmailsOf(GetParam().page), GetParam().found);
}

// Addresses are lowercased and kept once, in page order. A mailto loses its query (the cc address
// is not taken) and may list several addresses separated by commas or semicolons, after percent
// escapes and character references are decoded. Non-ASCII domains stay in Unicode, only
// lowercased. Tags that split an address are joined through.
INSTANTIATE_TEST_SUITE_P(
    AsWritten, EmailTest,
    testing::Values(
        PageCase{"InTheText",
                 u"<p>Почта: info@firma.ru, отдел продаж:&nbsp;sales@firma.ru.</p>"_qs,
                 {u"info@firma.ru"_qs, u"sales@firma.ru"_qs}},
        PageCase{
            "LowerCasedAndOnce",
            u"<p>INFO@Firma.RU</p><p><a href=\"mailto:info@firma.ru\">info@firma.ru</a></p>"_qs,
            {u"info@firma.ru"_qs}},
        PageCase{"InPageOrder",
                 u"<p>b@firma.ru</p><a href=\"mailto:a@firma.ru\">написать</a><p>c@firma.ru</p>"_qs,
                 {u"b@firma.ru"_qs, u"a@firma.ru"_qs, u"c@firma.ru"_qs}},
        PageCase{"MailtoWithoutItsQuery",
                 u"<a href=\" mailto:Sales@Firma.ru?subject=%D0%97%D0%B0%D0%BA%D0%B0%D0%B7&amp;"
                 u"cc=boss@firma.ru\">Написать</a>"_qs,
                 {u"sales@firma.ru"_qs}},
        PageCase{"MailtoOfSeveralEscaped",
                 u"<a href=\"MAILTO:%69nfo@firma.ru,%20buh@firma.ru;director@firma.ru\">x</a>"_qs,
                 {u"info@firma.ru"_qs, u"buh@firma.ru"_qs, u"director@firma.ru"_qs}},
        PageCase{"MailtoWrittenInReferences",
                 u"<a href=\"&#109;&#97;&#105;&#108;&#116;&#111;&#58;&#105;nfo&#64;firma.ru\">"
                 u"Почта</a>"_qs,
                 {u"info@firma.ru"_qs}},
        PageCase{"CyrillicDomainStaysAsWritten",
                 u"<a href=\"mailto:Info@Пример.РФ\">Info@Пример.РФ</a> и zakaz@почта.рус"_qs,
                 {u"info@пример.рф"_qs, u"zakaz@почта.рус"_qs}},
        PageCase{"PunycodeDomain",
                 u"<a href=\"mailto:info@xn--e1afmkfd.xn--p1ai\">x</a>"_qs,
                 {u"info@xn--e1afmkfd.xn--p1ai"_qs}},
        PageCase{"AtTheEndOfASentence",
                 u"Пишите на info@firma.ru. Или (sales@firma.ru), «buh@firma.ru»!"_qs,
                 {u"info@firma.ru"_qs, u"sales@firma.ru"_qs, u"buh@firma.ru"_qs}},
        PageCase{"AtSignAsAReference", u"info&#64;firma.ru"_qs, {u"info@firma.ru"_qs}},
        // Tags that follow each other with nothing between them.
        PageCase{"LabelJoinedBeforeTheAddress",
                 u"<span class=\"label\">E-mail</span><a href=\"mailto:info@firma.ru\">"
                 u"info@firma.ru</a><a href=\"tel:+78005553535\">8 800 555-35-35</a>"_qs,
                 {u"info@firma.ru"_qs}},
        PageCase{"WordsJoinedAfterTheAddress",
                 u"<b>Email</b><b>info@firma.ru</b><b>Contacts</b><i>sales@firma.ru</i>"
                 u"<span>8 800 555-35-35</span>"_qs,
                 {u"info@firma.ru"_qs, u"sales@firma.ru"_qs}},
        PageCase{"AddressSplitByTags",
                 u"info<span>@</span>firma<span>.ru</span>"_qs,
                 {u"info@firma.ru"_qs}}),
    NameOf);

// At and dot signs written out in brackets, parentheses or braces, as escaped angle brackets, as
// English or Russian words, or with spaces around them, all read as '@' and '.'. Bare words such
// as "at" and "dot" are read after a mail word like "E-mail:" or "Почта:", but not in the ordinary
// sentences of NoAddress.
INSTANTIATE_TEST_SUITE_P(
    Disguised, EmailTest,
    testing::Values(
        PageCase{"BracketedAt", u"info[at]firma.ru"_qs, {u"info@firma.ru"_qs}},
        PageCase{"ParenthesizedAt", u"info(at)firma.ru"_qs, {u"info@firma.ru"_qs}},
        PageCase{"DogInParentheses", u"info (собака) firma.ru"_qs, {u"info@firma.ru"_qs}},
        PageCase{"SpacedAtAndDot", u"info @ firma . ru"_qs, {u"info@firma.ru"_qs}},
        PageCase{
            "DogAndDotInBrackets", u"info [собака] firma [точка] ru"_qs, {u"info@firma.ru"_qs}},
        PageCase{"UpperCaseWords", u"INFO [AT] FIRMA [DOT] RU"_qs, {u"info@firma.ru"_qs}},
        PageCase{"BracesAndEscapedAngles",
                 u"info{at}firma{dot}ru, sales&lt;at&gt;firma.ru"_qs,
                 {u"info@firma.ru"_qs, u"sales@firma.ru"_qs}},
        PageCase{"WordsAfterAMailWord",
                 u"<p>E-mail: info at firma dot ru</p><p>Почта: zakaz собака firma точка ru</p>"_qs,
                 {u"info@firma.ru"_qs, u"zakaz@firma.ru"_qs}},
        PageCase{"SpacesAroundTheAtOnly", u"info@ firma.ru"_qs, {u"info@firma.ru"_qs}},
        PageCase{"WhitespaceAsTheSourceWritesIt",
                 u"<p>info\r\n      [at]\tfirma.ru</p><p>Почта:\n  sales  @  firma  .  ru</p>"_qs,
                 {u"info@firma.ru"_qs, u"sales@firma.ru"_qs}}),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    NoAddress, EmailTest,
    testing::Values(
        PageCase{"FileNames",
                 u"<p>logo@2x.png u-1a2b@2x.jpg icon@3x.WEBP bg@1.5x.svg app@2.1.js "
                 u"theme@v2.css jquery@3.6.0</p>"_qs,
                 {}},
        PageCase{"Placeholders",
                 u"<p>Например: name@example.com, name@email.ru, pochta@mail.com, your@email, "
                 u"email@domain, ivanov@mail.ru, info@site.ru, you@yourdomain.com</p>"
                 u"<input type=\"email\" placeholder=\"you@firma.ru\" value=\"x@firma.ru\">"_qs,
                 {}},
        PageCase{"MailRuCounter",
                 u"<!-- Rating@Mail.ru counter --><script type=\"text/javascript\">var _tmr = "
                 u"window._tmr || (window._tmr = []);_tmr.push({id: \"123\", type: "
                 u"\"pageView\"});</script><noscript><div><img src=\"https://top-fwz1.mail.ru/"
                 u"counter?id=123;js=na\" alt=\"Top.Mail.Ru\" /></div></noscript><!-- //Rating@"
                 u"Mail.ru counter --><a href=\"https://top.mail.ru/jump?from=123\"><img src=\""
                 u"https://top-fwz1.mail.ru/counter?id=123\" alt=\"Рейтинг@Mail.ru\"/></a>"
                 u"<a href=\"http://top.mail.ru/jump?from=1\" target=\"_top\">Rating@Mail.ru "
                 u"top@mail.ru</a>"_qs,
                 {}},
        PageCase{"CounterAddressAlone", u"<p>Rating@Mail.ru</p>"_qs, {}},
        PageCase{"FormAction",
                 u"<form action=\"mailto:orders@firma.ru\" method=\"post\"><button>Отправить"
                 u"</button></form>"_qs,
                 {}},
        PageCase{"CommentsScriptsAndStyles",
                 u"<!-- old@firma.ru --><script>var e = 'js@firma.ru';</script><style>/* "
                 u"css@firma.ru */</style><noscript>ns@firma.ru</noscript><textarea>ta@firma.ru"
                 u"</textarea><template><p>tpl@firma.ru</p></template>"_qs,
                 {}},
        PageCase{"Handles", u"Telegram @firma.ru, Instagram @salon.beauty"_qs, {}},
        PageCase{"WordsOfASentence",
                 u"Look at the dot com boom. We met at office dot com. info at firma dot ru"_qs,
                 {}},
        PageCase{"LongRunsAreNoNames",
                 QString(70, u'a') + u"@firma.ru info@"_qs + QString(70, u'b') + u".ru"_qs,
                 {}}),
    NameOf);

// display:none in a style attribute hides the element and everything nested in it, whatever its
// case, spacing or !important. The last display declaration wins, and --display is a different
// property. The hidden attribute hides as well. A void element hides nothing after it, and hidden
// junk inside an address is skipped so that the visible parts join.
INSTANTIATE_TEST_SUITE_P(
    Hidden, EmailTest,
    testing::Values(
        PageCase{"DisplayNone",
                 u"<div style=\"color:red; DISPLAY : none !important\">trap@firma.ru<div>"
                 u"nested@firma.ru</div>still@firma.ru</div>info@firma.ru"_qs,
                 {u"info@firma.ru"_qs}},
        PageCase{"LastDisplayWins",
                 u"<p style=\"display:none;display:block\">info@firma.ru</p>"
                 u"<p style=\"--display:none\">sales@firma.ru</p>"_qs,
                 {u"info@firma.ru"_qs, u"sales@firma.ru"_qs}},
        PageCase{"HiddenAttribute",
                 u"<span hidden>trap@firma.ru</span><p hidden=\"hidden\">x@firma.ru</p>"
                 u"info@firma.ru"_qs,
                 {u"info@firma.ru"_qs}},
        PageCase{"HiddenMailto",
                 u"<div style=\"display:none\"><a href=\"mailto:trap@firma.ru\">x</a></div>"
                 u"<a style=\"display:none\" href=\"mailto:trap2@firma.ru\"></a>"_qs,
                 {}},
        PageCase{"JunkHiddenInsideAnAddress",
                 u"info<span style=\"display:none\">null</span>@firma.ru"_qs,
                 {u"info@firma.ru"_qs}},
        PageCase{"VoidElementHidesNothing",
                 u"<img style=\"display:none\" src=\"x.png\"><p>info@firma.ru</p>"_qs,
                 {u"info@firma.ru"_qs}}),
    NameOf);

// An address near a web studio's credit is dropped when it follows the credit on the same line,
// sits on the line just after it, or when the credit is in the link's own title or image alt. A
// firm address earlier on the same line stays, and so does one about 100 characters away. Source
// line breaks inside one paragraph do not separate the credit from the address.
INSTANTIATE_TEST_SUITE_P(
    StudioCredit, EmailTest,
    testing::Values(
        PageCase{"OnTheSameLine",
                 u"<footer><p>© 2024 ООО «Фирма», info@firma.ru</p><p>Разработка сайта — "
                 u"<a href=\"https://studio.ru\">studio</a>, studio@web.ru</p></footer>"_qs,
                 {u"info@firma.ru"_qs}},
        PageCase{"FirmBeforeTheCreditOnOneLine",
                 u"<p>info@firma.ru · Создание сайтов: <a href=\"mailto:hi@studio.ru\">"
                 u"hi@studio.ru</a></p>"_qs,
                 {u"info@firma.ru"_qs}},
        PageCase{"OnTheLineBefore",
                 u"<div>Сделано в</div><div><a href=\"mailto:hello@studio.ru\">hello@studio.ru"
                 u"</a></div>"_qs,
                 {}},
        PageCase{"InTheLinksOwnWords",
                 u"<a href=\"mailto:dev@studio.ru\" title=\"Разработано в Studio\">"
                 u"<img src=\"s.svg\"></a><a href=\"mailto:web@studio.ru\"><img alt=\"Made by "
                 u"Studio\" src=\"s.png\"></a>"_qs,
                 {}},
        PageCase{"CreditWrittenOverSourceLines",
                 u"<p>\r\n    Разработка\r\n    сайта&nbsp;—\r\n    <a href=\"https://studio.ru\">"
                 u"studio</a>,\r\n    studio@web.ru\r\n</p>"_qs,
                 {}},
        PageCase{
            "FarFromTheCredit",
            u"<p>Разработка сайта — Studio. "_qs + QString(100, u'x') + u" info@firma.ru</p>"_qs,
            {u"info@firma.ru"_qs}}),
    NameOf);

// ---------------------------------------------------------------------------------------------
// Profiles

struct LinkCase {
  QString link;
  // Compared against what ProfileOf returns for the link.
  QString kind;  // "" for none
};

TEST(ProfileOfTest, NamesTheFirmsProfilesOnly) {
  // Accepted links cover each kind in its usual URL forms, including app schemes such as tg:,
  // viber: and skype:. Rejected links are share and intent links, widgets and their scripts,
  // single posts and videos, platform home pages, template placeholders, and hosts where the
  // platform's name appears only in the path or as the start of another domain.
  const LinkCase cases[] = {
      // Each kind.
      {u"https://wa.me/79161234567"_qs, u"whatsapp"_qs},
      {u"https://wa.me/+79161234567?text=Здравствуйте"_qs, u"whatsapp"_qs},
      {u"https://api.whatsapp.com/send/?phone=79161234567&text=x"_qs, u"whatsapp"_qs},
      {u"https://web.whatsapp.com/send?phone=%2B79161234567"_qs, u"whatsapp"_qs},
      {u"whatsapp://send?phone=79161234567"_qs, u"whatsapp"_qs},
      {u"https://t.me/firma_ru"_qs, u"telegram"_qs},
      {u"https://telegram.me/firma_ru"_qs, u"telegram"_qs},
      {u"https://t.me/+AbCdEf123"_qs, u"telegram"_qs},
      {u"https://t.me/joinchat/AbCdEf"_qs, u"telegram"_qs},
      {u"tg://resolve?domain=firma_ru"_qs, u"telegram"_qs},
      {u"viber://chat?number=%2B79161234567"_qs, u"viber"_qs},
      {u"viber://add?number=79161234567"_qs, u"viber"_qs},
      {u"viber://pa?chatURI=firma"_qs, u"viber"_qs},
      {u"https://vk.com/firma"_qs, u"vk"_qs},
      {u"https://m.vk.com/club123456"_qs, u"vk"_qs},
      {u"https://vk.ru/public123"_qs, u"vk"_qs},
      {u"http://www.vk.com/firma.kazan/"_qs, u"vk"_qs},
      {u"https://vk.me/club123456"_qs, u"vk"_qs},
      {u"https://ok.ru/firma"_qs, u"ok"_qs},
      {u"https://ok.ru/group/54321"_qs, u"ok"_qs},
      {u"https://www.youtube.com/@firma"_qs, u"youtube"_qs},
      {u"https://youtube.com/channel/UC1a2b3c4d5e6f7g8h9i0jkl"_qs, u"youtube"_qs},
      {u"https://youtube.com/c/Firma/videos"_qs, u"youtube"_qs},
      {u"https://youtube.com/user/firma"_qs, u"youtube"_qs},
      {u"https://rutube.ru/channel/12345678/"_qs, u"rutube"_qs},
      {u"https://dzen.ru/firma"_qs, u"dzen"_qs},
      {u"https://dzen.ru/id/5e1f2a3b4c5d6e7f8a9b0c1d"_qs, u"dzen"_qs},
      {u"https://zen.yandex.ru/firma"_qs, u"dzen"_qs},
      {u"https://www.instagram.com/firma.kazan/"_qs, u"instagram"_qs},
      {u"https://facebook.com/firma"_qs, u"facebook"_qs},
      {u"https://www.facebook.com/profile.php?id=100012345678"_qs, u"facebook"_qs},
      {u"https://twitter.com/firma"_qs, u"x"_qs},
      {u"https://x.com/firma"_qs, u"x"_qs},
      {u"https://www.tiktok.com/@firma"_qs, u"tiktok"_qs},
      {u"https://www.linkedin.com/company/firma"_qs, u"linkedin"_qs},
      {u"https://ru.linkedin.com/in/ivan-petrov"_qs, u"linkedin"_qs},
      {u"skype:firma.office?call"_qs, u"skype"_qs},
      {u"skype:live:.cid.1a2b3c?chat"_qs, u"skype"_qs},
      {u"https://max.ru/firma"_qs, u"max"_qs},
      // Share buttons, widgets and their scripts.
      {u"https://vk.com/share.php?url=https://firma.ru/"_qs, u""_qs},
      {u"https://www.facebook.com/sharer/sharer.php?u=https://firma.ru"_qs, u""_qs},
      {u"https://www.facebook.com/sharer.php?u=x"_qs, u""_qs},
      {u"https://t.me/share/url?url=https://firma.ru"_qs, u""_qs},
      {u"https://twitter.com/intent/tweet?text=x"_qs, u""_qs},
      {u"https://connect.ok.ru/offer?url=https://firma.ru"_qs, u""_qs},
      {u"https://ok.ru/dk?st.cmd=WidgetSharePreview"_qs, u""_qs},
      {u"https://wa.me/?text=https://firma.ru"_qs, u""_qs},
      {u"https://api.whatsapp.com/send?text=https://firma.ru"_qs, u""_qs},
      {u"whatsapp://send?text=x"_qs, u""_qs},
      {u"viber://forward?text=x"_qs, u""_qs},
      {u"tg://msg_url?url=x"_qs, u""_qs},
      {u"https://www.linkedin.com/shareArticle?url=x"_qs, u""_qs},
      {u"https://vk.com/js/api/openapi.js?169"_qs, u""_qs},
      {u"https://vk.com/widget_community.php?gid=1"_qs, u""_qs},
      {u"https://platform.twitter.com/widgets.js"_qs, u""_qs},
      {u"https://www.facebook.com/plugins/page.php?href=x"_qs, u""_qs},
      // A single post, video or embed.
      {u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs, u""_qs},
      {u"https://youtu.be/dQw4w9WgXcQ"_qs, u""_qs},
      {u"https://www.youtube.com/embed/dQw4w9WgXcQ"_qs, u""_qs},
      {u"https://www.youtube.com/shorts/abc"_qs, u""_qs},
      {u"https://vk.com/wall-123_45"_qs, u""_qs},
      {u"https://vk.com/video-123_456"_qs, u""_qs},
      {u"https://vk.com/firma?w=wall-123_45"_qs, u""_qs},
      {u"https://instagram.com/p/CxYz123/"_qs, u""_qs},
      {u"https://www.instagram.com/reel/CxYz123/"_qs, u""_qs},
      {u"https://t.me/c/1234567/89"_qs, u""_qs},
      {u"https://t.me/firma_ru/123"_qs, u""_qs},
      {u"https://twitter.com/firma/status/123"_qs, u""_qs},
      {u"https://www.tiktok.com/@firma/video/123"_qs, u""_qs},
      {u"https://rutube.ru/video/abc123/"_qs, u""_qs},
      {u"https://dzen.ru/a/ZxYz123"_qs, u""_qs},
      {u"https://ok.ru/group/54321/topic/987"_qs, u""_qs},
      // A platform's home page.
      {u"https://vk.com/"_qs, u""_qs},
      {u"https://twitter.com"_qs, u""_qs},
      {u"https://t.me/"_qs, u""_qs},
      {u"https://www.youtube.com/"_qs, u""_qs},
      // Placeholders left by a template.
      {u"https://vk.com/username"_qs, u""_qs},
      {u"https://vk.com/yourpage"_qs, u""_qs},
      {u"https://t.me/username"_qs, u""_qs},
      {u"https://instagram.com/your_account"_qs, u""_qs},
      {u"https://youtube.com/channel/UC..."_qs, u""_qs},
      {u"https://vk.com/{{vk}}"_qs, u""_qs},
      {u"https://wa.me/7XXXXXXXXXX"_qs, u""_qs},
      {u"skype:username?call"_qs, u""_qs},
      // Not a profile at all.
      {u"#"_qs, u""_qs},
      {u"https://firma.ru/vk.com/firma"_qs, u""_qs},
      {u"https://vk.com.evil.ru/firma"_qs, u""_qs},
  };
  // Streams the link so that a failure names it.
  for (const LinkCase& c : cases) EXPECT_EQ(ProfileOf(c.link), c.kind) << c.link.toStdString();
}

class ProfilesTest : public testing::TestWithParam<PageCase> {};

// Each found item prints as "kind url", so a mismatch shows both the classification and the stored
// URL.
TEST_P(ProfilesTest, FindsTheFirmsProfiles) {
  EXPECT_EQ(ProfilesOf(GetParam().page), GetParam().found);
}

// Only the href of a and area elements counts; plain text, comments, scripts and link elements do
// not. An href is read as a browser would read it: trimmed, with backslashes as slashes and
// entities decoded. A profile differing only in scheme, www or m., case, or a trailing slash is
// kept once, in the form found first. Unlike addresses, links in hidden menus still count.
INSTANTIATE_TEST_SUITE_P(
    OnPages, ProfilesTest,
    testing::Values(
        PageCase{"IconsAndShareButtonsBeside",
                 u"<div class=\"share\"><a href=\"https://vk.com/share.php?url=https%3A%2F%2F"
                 u"firma.ru\"><svg viewBox=\"0 0 24 24\"><path d=\"M1 2\"/></svg></a><a href=\""
                 u"https://www.facebook.com/sharer/sharer.php?u=x\">fb</a></div><div class=\""
                 u"social\"><a href=\"https://vk.com/firma\" target=\"_blank\"><svg><use href=\""
                 u"#vk\"></use></svg></a><a href=\"https://t.me/firma_ru\"><svg/></a></div>"
                 u"<script src=\"https://vk.com/js/api/openapi.js?169\"></script>"_qs,
                 {u"vk https://vk.com/firma"_qs, u"telegram https://t.me/firma_ru"_qs}},
        PageCase{"HrefAsABrowserReadsIt",
                 u"<a href=\"\n https:\\\\vk.com\\firma?from=site&amp;x=1 \">vk</a>"
                 u"<a href='//t.me/firma_ru'>tg</a><area href=\"https://ok.ru/firma\">"_qs,
                 {u"vk https://vk.com/firma?from=site&x=1"_qs, u"telegram https://t.me/firma_ru"_qs,
                  u"ok https://ok.ru/firma"_qs}},
        PageCase{"OncePerProfile",
                 u"<a href=\"https://vk.com/firma\">1</a><a href=\"http://www.VK.com/Firma/\">2</a>"
                 u"<a href=\"https://m.vk.com/firma\">3</a><a href=\"https://wa.me/79161234567\">"
                 u"</a><a href=\"https://wa.me/79161234567/\"></a>"_qs,
                 {u"vk https://vk.com/firma"_qs, u"whatsapp https://wa.me/79161234567"_qs}},
        PageCase{"NumbersStayWithTheirProfiles",
                 u"<a href=\"viber://chat?number=%2B79161234567\">Viber</a><a href=\"whatsapp://"
                 u"send?phone=79161234567\">WhatsApp</a>"_qs,
                 {u"viber viber://chat?number=%2B79161234567"_qs,
                  u"whatsapp whatsapp://send?phone=79161234567"_qs}},
        PageCase{"OnlyLinksCount",
                 u"<p>Мы ВКонтакте: vk.com/firma, https://t.me/firma_ru</p><!-- <a href=\""
                 u"https://vk.com/old\">--><script>var a='<a href=\"https://vk.com/js\">';"
                 u"</script><link rel=\"me\" href=\"https://vk.com/firma2\">"_qs,
                 {}},
        PageCase{"StudioCredit",
                 u"<p>Мы ВКонтакте: <a href=\"https://vk.com/firma\">vk</a></p><p>Разработка "
                 u"сайта — <a href=\"https://vk.com/studio\">Studio</a></p><p>"
                 u"<a href=\"https://t.me/studio_web\" title=\"Создание сайтов\"><img src=x>"
                 u"</a></p>"_qs,
                 {u"vk https://vk.com/firma"_qs}},
        PageCase{"HiddenMenusCount",
                 u"<nav class=\"mobile\" style=\"display:none\"><a href=\"https://vk.com/firma\">"
                 u"vk</a></nav>"_qs,
                 {u"vk https://vk.com/firma"_qs}}),
    NameOf);

TEST(FindContactsTest, AddsOnlyWhatTheSiteHasNotGivenAndTellsOfIt) {
  SiteContacts contacts;
  QStringList told;
  // The first callback reports each new address and the second each new profile, each together
  // with the page where it was found.
  const ContactLog log{[&](const FoundEmail& e) { told.append(e.address + u' ' + e.page); },
                       [&](const FoundProfile& p) { told.append(p.url + u' ' + p.page); }};
  FindContacts(u"<p>info@firma.ru</p><a href=\"https://vk.com/firma\">vk</a>"_qs, kHome, contacts,
               log);
  FindContacts(
      u"<p>INFO@firma.ru, buh@firma.ru</p><a href=\"https://vk.com/firma/\">vk</a>"
      u"<a href=\"https://t.me/firma_ru\">tg</a>"_qs,
      u"https://firma.ru/contacts"_qs, contacts, log);
  const SiteContacts expected{
      {{u"info@firma.ru"_qs, kHome}, {u"buh@firma.ru"_qs, u"https://firma.ru/contacts"_qs}},
      {{u"vk"_qs, u"https://vk.com/firma"_qs, kHome},
       {u"telegram"_qs, u"https://t.me/firma_ru"_qs, u"https://firma.ru/contacts"_qs}},
      {}};
  EXPECT_EQ(contacts, expected);
  EXPECT_EQ(told, (QStringList{u"info@firma.ru https://firma.ru/"_qs,
                               u"https://vk.com/firma https://firma.ru/"_qs,
                               u"buh@firma.ru https://firma.ru/contacts"_qs,
                               u"https://t.me/firma_ru https://firma.ru/contacts"_qs}));
}

TEST(FindContactsTest, SchemeOfTheLinkWithoutOneIsThePages) {
  EXPECT_EQ(ProfilesOf(u"<a href=\"//vk.com/firma\">vk</a>"_qs, u"http://firma.ru/"_qs),
            QStringList{u"vk http://vk.com/firma"_qs});
}

// A firm's page as sites write them: a menu of contacts, a header of messengers, share buttons,
// a hidden form, a counter and a studio's credit in the footer.
const QString kFirmPage =
    u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Фирма — окна</title>"
    u"<script>window.dataLayer=[];var support='support@cdn.example.ru';</script></head><body>"
    u"<header><ul class=\"menu\"><li><a href=\"/\">Главная</a></li><li><a href=\"page3.html\">"
    u"Контакты</a></li></ul><div class=\"messengers\"><a href=\"https://wa.me/79161234567\">"
    u"<svg viewBox=\"0 0 24 24\"><path d=\"M12 0C5.37 0 0 5.37 0 12\"/></svg></a><a href=\""
    u"tg://resolve?domain=firma_ru\"><svg><use xlink:href=\"#tg\"/></svg></a></div></header>"
    u"<main><p>Пишите:&nbsp;<a href=\"mailto:info@firma.ru?subject=Вопрос\">info@firma.ru</a>"
    u"</p><p>Бухгалтерия: buh [at] firma [dot] ru</p><div class=\"popup\" style=\"display:none\">"
    u"<form action=\"mailto:form@firma.ru\"><input name=\"email\" placeholder=\"name@email.ru\">"
    u"</form></div><div class=\"share\">Поделиться: <a href=\"https://vk.com/share.php?url=x\">"
    u"VK</a><a href=\"https://connect.ok.ru/offer?url=x\">OK</a></div></main>"
    u"<footer><a href=\"https://vk.com/firma_kazan\"><img src=\"/i/vk.svg\" alt=\"VK\"></a>"
    u"<a href=\"https://top.mail.ru/jump?from=123\"><img alt=\"Рейтинг@Mail.ru\" src=\"c.gif\">"
    u"</a><p>© 2024 Фирма. Разработка сайта — <a href=\"https://web.ru\">studio</a>, "
    u"studio@web.ru, <a href=\"https://vk.com/webstudio\">vk</a></p></footer></body></html>"_qs;

// Only the visible mailto and the bracketed buh address are kept. The script's address, the hidden
// form, the placeholder, the counter and the studio's address are all dropped. Of the links, the
// messenger icons and the footer vk link count, while the share buttons and the studio's vk link
// do not.
TEST(FindContactsTest, FirmsPageAsSitesWriteIt) {
  SiteContacts contacts;
  FindContacts(kFirmPage, kHome, contacts);
  QStringList emails;
  for (const FoundEmail& email : contacts.emails) emails.append(email.address);
  EXPECT_EQ(emails, (QStringList{u"info@firma.ru"_qs, u"buh@firma.ru"_qs}));
  QStringList profiles;
  for (const FoundProfile& profile : contacts.profiles) profiles.append(profile.url);
  EXPECT_EQ(profiles,
            (QStringList{u"https://wa.me/79161234567"_qs, u"tg://resolve?domain=firma_ru"_qs,
                         u"https://vk.com/firma_kazan"_qs}));
  // The menu link "page3.html", with its text "Контакты", resolves against kHome.
  EXPECT_EQ(ContactPageOf(kFirmPage, kHome), u"https://firma.ru/page3.html"_qs);
}

// Several threads searching at once find what one finds alone.
TEST(FindContactsTest, ThreadsSearchingAtOnceFindTheSame) {
  SiteContacts alone;
  FindContacts(kFirmPage, kHome, alone);
  const QString page = kFirmPage;  // shared, as the run shares a site's page
  std::vector<SiteContacts> found(4);
  std::vector<QString> contactPages(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < found.size(); ++t) {
    // Each thread writes only its own slot in found and contactPages, so no lock is needed. Fifty
    // repeats per thread give overlapping calls more chances to interfere.
    threads.emplace_back([&, t] {
      for (int k = 0; k < 50; ++k) {
        SiteContacts contacts;
        FindContacts(page, kHome, contacts);
        found[t] = contacts;
        contactPages[t] = ContactPageOf(page, kHome);
      }
    });
  }
  // Join before reading, so that every slot holds its thread's last result.
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < found.size(); ++t) {
    EXPECT_EQ(found[t], alone);
    EXPECT_EQ(contactPages[t], u"https://firma.ru/page3.html"_qs);
  }
}

// Hostile pages end, and give nothing, rather than taking time that grows faster than they do.
TEST(FindContactsTest, HostilePagesEnd) {
  Watchdog watchdog;
  // Each page repeats a fragment that starts a match hundreds of thousands of times: an at sign, a
  // written-out at, an unclosed link or hidden div, an open comment. The last two pages build one
  // enormous local part before an at sign instead. None may yield an address, a profile or a
  // contacts page.
  const QString pages[] = {
      QString(2'000'000, u'@'),
      u"a@"_qs.repeated(1'000'000),
      u"a[at]"_qs.repeated(400'000),
      u"a at b dot "_qs.repeated(200'000),
      u"<a href=\"https://vk.com/"_qs.repeated(100'000),
      u"<div style=\"display:none\">"_qs.repeated(100'000),
      u"<a href=x>"_qs.repeated(200'000),
      u"<!--"_qs.repeated(500'000),
      QString(1'000'000, u'a') + u'@' + QString(1'000'000, u'b'),
      u"x.y"_qs.repeated(500'000) + u"@firma.ru"_qs,
  };
  for (const QString& page : pages) {
    SiteContacts contacts;
    FindContacts(page, kHome, contacts);
    EXPECT_TRUE(contacts.emails.isEmpty());
    EXPECT_TRUE(contacts.profiles.isEmpty());
    // An empty QString means that no contacts page was chosen.
    EXPECT_EQ(ContactPageOf(page, kHome), QString());
  }
}

// ---------------------------------------------------------------------------------------------
// The contacts page

struct ContactPageCase {
  const char* name;
  QString page;
  QString homeUrl;
  // The expected absolute URL, or empty when no link qualifies.
  QString contactPage;
};

// Prints only the case name, as PrintTo for PageCase does.
void PrintTo(const ContactPageCase& c, std::ostream* os) { *os << c.name; }

class ContactPageTest : public testing::TestWithParam<ContactPageCase> {};

TEST_P(ContactPageTest, IsTheLinkAVisitorWouldCallSo) {
  EXPECT_EQ(ContactPageOf(GetParam().page, GetParam().homeUrl), GetParam().contactPage);
}

// A link whose text names contacts beats one whose address does, and the earlier link wins a tie.
// "Контакты" as a first word counts, but a word that merely starts the same way does not. The
// result drops the fragment, percent-encodes a Cyrillic path and writes a Cyrillic host in
// punycode. It must lie on the home page's host, must not be the home page itself (www included)
// and must not be a .pdf or mailto link.
INSTANTIATE_TEST_SUITE_P(
    HomePages, ContactPageTest,
    testing::Values(
        ContactPageCase{"TextBeatsAddress",
                        u"<a href=\"/kontakty/\">Адреса</a> <a href=\"page3.html\">Контакты</a>"_qs,
                        kHome, u"https://firma.ru/page3.html"_qs},
        ContactPageCase{"EarlierLinkWinsATie",
                        u"<a href=\"/a\">Связаться с нами</a> <a href=\"/b\"> КОНТАКТЫ: </a>"_qs,
                        kHome, u"https://firma.ru/a"_qs},
        ContactPageCase{"NamesOfTheContactsPage", u"<a href=\"/info\">Контактная информация</a>"_qs,
                        kHome, u"https://firma.ru/info"_qs},
        ContactPageCase{"EnglishNameWithAnIcon",
                        u"<a href=\"/us\"><i class=\"icon\"></i>Contact us</a>"_qs, kHome,
                        u"https://firma.ru/us"_qs},
        ContactPageCase{"FirstWordContacts", u"<a href=\"/map\">Контакты и схема проезда</a>"_qs,
                        kHome, u"https://firma.ru/map"_qs},
        ContactPageCase{"AddressWhenNoTextNamesIt",
                        u"<a href=\"/about\">О нас</a><a href=\"/o-nas/kontakty.php\">Адреса</a>"
                        u"<a href=\"/contacts/\">Где мы</a>"_qs,
                        kHome, u"https://firma.ru/o-nas/kontakty.php"_qs},
        ContactPageCase{"CyrillicAddressRequestEncoded", u"<a href=\"/контакты#map\">Адрес</a>"_qs,
                        kHome,
                        u"https://firma.ru/%D0%BA%D0%BE%D0%BD%D1%82%D0%B0%D0%BA%D1%82%D1%8B"_qs},
        ContactPageCase{"CyrillicHost",
                        u"<a href=\"https://другой.рф/\">Контакты</a><a href=\"https://пример.рф/"
                        u"о-нас\">Контакты</a>"_qs,
                        u"https://пример.рф/"_qs,
                        u"https://xn--e1afmkfd.xn--p1ai/%D0%BE-%D0%BD%D0%B0%D1%81"_qs},
        ContactPageCase{"FragmentDropped", u"<a href=\"/o-kompanii#kontakty\">Контакты</a>"_qs,
                        kHome, u"https://firma.ru/o-kompanii"_qs},
        ContactPageCase{"NeverTheHomePage",
                        u"<a href=\"/#contacts\">Контакты</a><a href=\"index.php\">Contacts</a>"
                        u"<a href=\"https://www.firma.ru/\">Контакты</a>"_qs,
                        kHome, u""_qs},
        ContactPageCase{"NeverAnotherSite",
                        u"<a href=\"https://other.ru/contacts\">Контакты</a>"_qs, kHome, u""_qs},
        ContactPageCase{"WordsThatOnlyStartAlike", u"<a href=\"/lenses\">Контактные линзы</a>"_qs,
                        kHome, u""_qs},
        ContactPageCase{"NoPageFiles",
                        u"<a href=\"/contacts.pdf\">Контакты</a><a href=\"mailto:a@firma.ru\">"
                        u"Контакты</a>"_qs,
                        kHome, u""_qs},
        ContactPageCase{"LinksInScriptsAndCommentsDoNotCount",
                        u"<!-- <a href=\"/old\">Контакты</a> --><script>'<a href=\"/js\">"
                        u"Контакты</a>'</script><a href=\"/new\">Контакты</a>"_qs,
                        kHome, u"https://firma.ru/new"_qs},
        ContactPageCase{"None", u"<a href=\"/catalog\">Каталог</a>"_qs, kHome, u""_qs}),
    [](const testing::TestParamInfo<ContactPageCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// The page as its visitor reads it

TEST(ContactTextTest, LinksKnowTheirTextAndWhetherTheyAreShown) {
  // Nested, unclosed and hidden links, plus an area element, cover the ways a link's extent and
  // visibility can be decided.
  const QString page =
      u"<p>a<a href=\"x\" title=\"T\">b<img alt=\"c\"></a>d<a href='y'>e<a href=z>f"
      u"<span hidden><a href=\"h\">g</a></span><area href=\"m\">"_qs;
  const contact_text::ReadPage read = contact_text::Read(page);
  // The hidden span's "g" does not appear in the visible text.
  EXPECT_EQ(read.text, u"ab def"_qs);
  ASSERT_EQ(read.links.size(), 5u);
  // textBegin and textEnd are offsets into read.text, with the end excluded.
  const auto textOf = [&](const contact_text::Link& link) {
    return read.text.sliced(link.textBegin, link.textEnd - link.textBegin);
  };
  EXPECT_EQ(read.links[0].href.toString(), u"x"_qs);
  EXPECT_EQ(textOf(read.links[0]), u"b"_qs);
  // The label joins the link's title and its image's alt, separated by a space.
  EXPECT_EQ(read.links[0].label, u"T c"_qs);
  EXPECT_EQ(textOf(read.links[1]), u"e"_qs);  // the next link closes it
  EXPECT_EQ(textOf(read.links[2]), u"f"_qs);
  // The unclosed third link still counts as shown, and its text stops short of the hidden span.
  EXPECT_TRUE(read.links[2].shown);
  EXPECT_EQ(read.links[3].href.toString(), u"h"_qs);
  // Links inside hidden parts are still listed, but marked as not shown.
  EXPECT_FALSE(read.links[3].shown);
  EXPECT_EQ(read.links[4].href.toString(), u"m"_qs);
  // An area element has no text of its own, so its span is empty.
  EXPECT_EQ(textOf(read.links[4]), u""_qs);
}

}  // namespace
