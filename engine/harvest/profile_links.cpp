/*
 * Decides whether a link points at an account on a social network or messenger, and if so which
 * one ("vk", "telegram", "skype" and so on), and gives a key under which copies of the same link
 * compare equal. PartsOf cuts the link into views of its scheme, host, path segments and query
 * without copying. ProfileOf chooses a checker by host for http(s) links, or by scheme for the
 * apps' own links, and that checker decides from the segment count, the segment names and query
 * values whether the link names an account or is one of the platform's own pages. ProfileKey
 * lowercases a link and trims it so that such copies match.
 */
#include "harvest/profile_links.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <array>
#include <initializer_list>

#include "text/text_search.h"

namespace {

// Only ASCII letters count, so a Cyrillic or other non-Latin name is never an account name here.
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Compares in any letter case; "Login" matches u"login".
bool OneOf(QStringView word, std::initializer_list<QStringView> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](QStringView w) { return text::EqualsIgnoreCase(word, w); });
}

// False when text is shorter than prefix, so first() is only taken on a long enough view.
bool StartsWithIgnoringCase(QStringView text, QStringView prefix) {
  return text.size() >= prefix.size() && text::EqualsIgnoreCase(text.first(prefix.size()), prefix);
}

// ---------------------------------------------------------------------------------------------
// A link's parts

// The segments of a path, empty ones left out; no profile's path holds more than four.
class Segments {
 public:
  // Only the first four segments are stored, but every call is counted, so size() still tells a
  // five-segment path apart and the checkers, which all test size() first, reject it.
  void Append(QStringView segment) {
    if (count_ < qsizetype(kept_.size())) kept_[size_t(count_)] = segment;
    ++count_;
  }
  qsizetype size() const { return count_; }
  bool isEmpty() const { return count_ == 0; }
  // Valid only for k below both size() and four; callers read indexes only after checking size().
  QStringView operator[](qsizetype k) const { return kept_[size_t(k)]; }

 private:
  // Views into the link passed to PartsOf; they are valid only while that link's text lives.
  std::array<QStringView, 4> kept_;
  qsizetype count_ = 0;
};

// Views of the parts of a link, so that the many links that name no profile cost no copy.
struct LinkParts {
  QStringView scheme;
  QStringView host;  // without "www.", a port or a user name
  Segments path;
  QStringView query;  // after "?", before "#"

  bool SchemeIs(QStringView name) const { return text::EqualsIgnoreCase(scheme, name); }
  bool HostIs(QStringView name) const { return text::EqualsIgnoreCase(host, name); }
  bool Http() const { return SchemeIs(u"http") || SchemeIs(u"https"); }
};

LinkParts PartsOf(QStringView link) {
  LinkParts parts;
  qsizetype k = 0;
  while (k < link.size() && (IsAsciiLetter(link[k].unicode()) || IsDigit(link[k].unicode()) ||
                             link[k] == u'+' || link[k] == u'-' || link[k] == u'.')) {
    ++k;
  }
  // A link that is only "name" or ":x" has no scheme, and one with no colon is relative.
  if (k == 0 || k == link.size() || link[k] != u':') return parts;
  parts.scheme = link.first(k);
  ++k;
  while (k < link.size() && link[k] == u'/')
    ++k;  // "https:/x" and "https:///x" read as "https://x"
  const qsizetype authorityBegin = k;
  while (k < link.size() && link[k] != u'/' && link[k] != u'?' && link[k] != u'#') ++k;
  QStringView host = link.sliced(authorityBegin, k - authorityBegin);
  // Only web links lose a user name (up to the last "@") and a port (from the first ":"); for
  // other schemes the host is kept whole, so "skype:live:x" keeps its colons.
  if (parts.Http()) {
    const qsizetype user = text::LastIndexOf(host, QChar(u'@'));
    if (user >= 0) host = host.sliced(user + 1);
    const qsizetype port = text::IndexOf(host, QChar(u':'));
    if (port >= 0) host = host.first(port);
  }
  while (host.endsWith(u'.')) host.chop(1);
  if (StartsWithIgnoringCase(host, u"www.")) host = host.sliced(4);
  parts.host = host;
  qsizetype segment = k;
  while (k < link.size() && link[k] != u'?' && link[k] != u'#') {
    if (link[k] == u'/') {
      if (k > segment) parts.path.Append(link.sliced(segment, k - segment));
      segment = k + 1;
    }
    ++k;
  }
  if (k > segment) parts.path.Append(link.sliced(segment, k - segment));
  // A query runs from "?" to "#" or the end; a "?" inside the fragment is never read.
  if (k < link.size() && link[k] == u'?') {
    const qsizetype queryBegin = k + 1;
    while (k < link.size() && link[k] != u'#') ++k;
    parts.query = link.sliced(queryBegin, k - queryBegin);
  }
  return parts;
}

// The value of a query's parameter, percent escapes decoded; null when it has none.
QString QueryValue(QStringView query, QStringView name) {
  // Parameter names match in any case; the first pair with the name wins, and a pair without "="
  // is skipped.
  for (const QStringView pair : query.split(u'&')) {
    const qsizetype equals = text::IndexOf(pair, QChar(u'='));
    if (equals < 0 || !text::EqualsIgnoreCase(pair.first(equals), name)) continue;
    // "+" becomes a space before percent decoding, so "a+b%2B" gives "a b+".
    const QString value = pair.sliced(equals + 1).toString().replace(u'+', u' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value.toUtf8()));
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Names

// The names that templates leave where the firm's own belongs.
bool IsPlaceholder(QStringView name) {
  // Any run of three or more "x"s, in either case, is a template's filler ("xxx", "XXXXX").
  if (name.size() >= 3 &&
      std::all_of(name.begin(), name.end(), [](QChar c) { return c == u'x' || c == u'X'; })) {
    return true;
  }
  return OneOf(
      name, {u"username",     u"user",        u"user_name",    u"yourname",      u"your_name",
             u"your-name",    u"yourpage",    u"your_page",    u"your-page",     u"yourprofile",
             u"your_profile", u"youraccount", u"your_account", u"your-account",  u"yourchannel",
             u"your_channel", u"yourgroup",   u"your_group",   u"yourcompany",   u"your_company",
             u"yourlogin",    u"your_login",  u"yourusername", u"your_username", u"yournickname",
             u"nickname",     u"example",     u"company",      u"companyname",   u"company_name",
             u"account",      u"login",       u"name",         u"profile",       u"page",
             u"group",        u"channel",     u"mypage",       u"my_page",       u"pagename",
             u"page_name",    u"groupname",   u"channelname",  u"test",          u"id",
             u"skype_name",   u"skypename",   u"your_skype",   u"yourskype",     u"vk",
             u"vkontakte",    u"instagram",   u"facebook",     u"telegram",      u"twitter",
             u"whatsapp",     u"youtube",     u"tiktok",       u"linkedin",      u"odnoklassniki"});
}

// The extensions of the platforms' own scripts and pages ("share.php", "openapi.js").
bool HasPageExtension(QStringView name) {
  // Only the text after the last dot counts: "logo.min.js" has "js", "v1.2" has "2" and passes.
  const qsizetype dot = text::LastIndexOf(name, QChar(u'.'));
  return dot >= 0 &&
         OneOf(name.sliced(dot + 1), {u"php", u"js", u"html", u"htm", u"asp", u"aspx", u"jsp",
                                      u"cgi", u"css", u"png", u"jpg", u"gif", u"svg"});
}

// An account's name: letters, digits, "_", "." and "-", no dot after another (a template's
// "UC..."), no page of the platform's own, no placeholder.
bool IsAccountName(QStringView name) {
  // Over 100 characters, or two dots in a row, is no account name.
  if (name.isEmpty() || name.size() > 100 || name.contains(u"..")) return false;
  bool letterOrDigit = false;
  for (const QChar q : name) {
    const char16_t c = q.unicode();
    if (IsAsciiLetter(c) || IsDigit(c)) {
      letterOrDigit = true;
    } else if (c != u'_' && c != u'.' && c != u'-') {
      return false;
    }
  }
  // At least one letter or digit is needed, so "___" and "-.-" are refused.
  return letterOrDigit && !HasPageExtension(name) && !IsPlaceholder(name);
}

// A name after a leading "@", as YouTube and TikTok write them.
bool IsHandle(QStringView segment) {
  return segment.size() > 1 && segment[0] == u'@' && IsAccountName(segment.sliced(1));
}

// A telephone number in a link: five digits or more, with nothing but "+", spaces, "-" and
// brackets besides.
bool IsNumber(QStringView value) {
  // An empty or null value has no digits and so is no number; QueryValue's null for a missing
  // parameter fails here too.
  int digits = 0;
  for (const QChar c : value) {
    if (IsDigit(c.unicode())) {
      ++digits;
    } else if (c != u'+' && c != u' ' && c != u'-' && c != u'(' && c != u')') {
      return false;
    }
  }
  // "+7 (495) 123-45-67" has 11 digits and passes; "1234" and a 16-digit run do not.
  return digits >= 5 && digits <= 15;
}

// A segment whose name starts with word and goes on with a number: "wall-123_45", "video123".
bool NumberedAfter(QStringView segment, std::initializer_list<QStringView> words) {
  for (const QStringView word : words) {
    // The segment must be longer than the word and go on with "-" or a digit: "wall-1_2" and
    // "video123" match, "wallet" and "wall" alone do not.
    if (segment.size() > word.size() && StartsWithIgnoringCase(segment, word)) {
      const char16_t next = segment[word.size()].unicode();
      if (next == u'-' || IsDigit(next)) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The platforms

bool IsVkProfile(const LinkParts& link) {
  if (link.path.size() != 1) return false;
  const QStringView name = link.path[0];
  // "?w=wall-1_2" and "?z=photo-1_2" open a post or a photo over the page.
  if (!QueryValue(link.query, u"w").isNull() || !QueryValue(link.query, u"z").isNull()) {
    return false;
  }
  // "audios5" matches through "audios", since "audio" is followed by "s" and not by a digit.
  if (StartsWithIgnoringCase(name, u"widget") ||
      NumberedAfter(name, {u"wall",    u"video",  u"clip",    u"photo",    u"album",  u"topic",
                           u"doc",     u"app",    u"note",    u"story",    u"page",   u"board",
                           u"audio",   u"audios", u"videos",  u"photos",   u"albums", u"market",
                           u"product", u"poll",   u"podcast", u"playlist", u"music",  u"clips"})) {
    return false;
  }
  // Names such as "club1" and "id123" pass, since they are not in this list and "club" and "id"
  // are not prefixes checked above.
  return IsAccountName(name) &&
         !OneOf(name, {u"js",       u"login",  u"feed",     u"im",      u"search",    u"dev",
                       u"support",  u"about",  u"terms",    u"legal",   u"privacy",   u"settings",
                       u"friends",  u"groups", u"apps",     u"music",   u"video",     u"videos",
                       u"audio",    u"audios", u"photos",   u"albums",  u"docs",      u"services",
                       u"jobs",     u"blog",   u"press",    u"ads",     u"mobile",    u"games",
                       u"market",   u"clips",  u"stickers", u"restore", u"join",      u"help",
                       u"security", u"images", u"feedback", u"gifts",   u"bookmarks", u"fave",
                       u"podcasts", u"bugs",   u"id0",      u"share",   u"away",      u"wall",
                       u"doc",      u"app"});
}

bool IsOkProfile(const LinkParts& link) {
  // Two segments are an account only as "group/<name>" or "profile/<name>"; one segment is a name
  // that is not one of the site's own sections.
  if (link.path.size() == 2) {
    return OneOf(link.path[0], {u"group", u"profile"}) && IsAccountName(link.path[1]);
  }
  return link.path.size() == 1 && IsAccountName(link.path[0]) &&
         !OneOf(link.path[0],
                {u"dk",       u"video",  u"music",       u"games",         u"game",
                 u"app",      u"apps",   u"search",      u"feed",          u"messages",
                 u"settings", u"guests", u"friends",     u"groups",        u"live",
                 u"dating",   u"gifts",  u"discussions", u"notifications", u"marks",
                 u"help",     u"about",  u"group",       u"profile",       u"share"});
}

bool IsYoutubeChannelTab(QStringView segment) {
  return OneOf(segment, {u"videos", u"featured", u"about", u"streams", u"shorts", u"playlists",
                         u"community", u"live", u"podcasts", u"releases", u"store"});
}

bool IsYoutubeProfile(const LinkParts& link) {
  const auto& path = link.path;
  // A handle path is "@name" alone or followed by one channel tab ("@name/videos"); a third
  // segment is refused.
  if (!path.isEmpty() && IsHandle(path[0])) {
    return path.size() == 1 || (path.size() == 2 && IsYoutubeChannelTab(path[1]));
  }
  // Without a handle: "channel/<id>", "c/<name>" or "user/<name>", with at most one channel tab
  // after it.
  return (path.size() == 2 || (path.size() == 3 && IsYoutubeChannelTab(path[2]))) &&
         OneOf(path[0], {u"channel", u"c", u"user"}) && IsAccountName(path[1]);
}

bool IsRutubeProfile(const LinkParts& link) {
  // The third segment, when there is one, is not checked.
  return (link.path.size() == 2 || link.path.size() == 3) &&
         text::EqualsIgnoreCase(link.path[0], u"channel") && IsAccountName(link.path[1]);
}

bool IsDzenProfile(const LinkParts& link) {
  const auto& path = link.path;
  // Paths of four or more segments, and the empty path, fall to default and are refused.
  switch (path.size()) {
    case 1:
      return IsAccountName(path[0]) &&
             !OneOf(path[0],
                    {u"a",        u"b",        u"video",   u"shorts", u"news",  u"media",
                     u"articles", u"search",   u"suite",   u"feed",   u"topic", u"about",
                     u"help",     u"legal",    u"profile", u"embed",  u"watch", u"subscriptions",
                     u"id",       u"channels", u"editor"});
    case 2:
      return OneOf(path[0], {u"id", u"media"}) && IsAccountName(path[1]);
    case 3:
      return text::EqualsIgnoreCase(path[0], u"media") && text::EqualsIgnoreCase(path[1], u"id") &&
             IsAccountName(path[2]);
    default:
      return false;
  }
}

bool IsInstagramProfile(const LinkParts& link) {
  return link.path.size() == 1 && IsAccountName(link.path[0]) &&
         !OneOf(link.path[0], {u"p", u"reel", u"reels", u"tv", u"stories", u"explore", u"accounts",
                               u"direct", u"about", u"legal", u"developer", u"web", u"privacy",
                               u"terms", u"share", u"sharer", u"oauth"});
}

bool IsFacebookProfile(const LinkParts& link) {
  const auto& path = link.path;
  // "profile.php?id=100012345" is a numbered profile; profile.php without a numeric id is refused
  // here, before the one-segment check.
  if (path.size() == 1 && text::EqualsIgnoreCase(path[0], u"profile.php")) {
    return IsNumber(QueryValue(link.query, u"id"));
  }
  if (path.size() == 1) {
    return IsAccountName(path[0]) &&
           !OneOf(path[0], {u"sharer",    u"share",   u"dialog",      u"plugins",       u"tr",
                            u"login",     u"watch",   u"photo",       u"photos",        u"events",
                            u"hashtag",   u"help",    u"policies",    u"privacy",       u"pages",
                            u"groups",    u"people",  u"marketplace", u"gaming",        u"search",
                            u"reel",      u"reels",   u"videos",      u"ads",           u"business",
                            u"legal",     u"terms",   u"messages",    u"notifications", u"settings",
                            u"bookmarks", u"friends", u"media"});
  }
  // "groups/<name>" and "pg/<name>"; "pages/<name>/<number>" follows, the middle segment
  // unchecked.
  if (path.size() == 2) return OneOf(path[0], {u"groups", u"pg"}) && IsAccountName(path[1]);
  if (path.size() == 3) {
    return text::EqualsIgnoreCase(path[0], u"pages") && IsNumber(path[2]);
  }
  return false;
}

bool IsXProfile(const LinkParts& link) {
  return link.path.size() == 1 && IsAccountName(link.path[0]) &&
         !OneOf(link.path[0], {u"intent", u"share", u"home", u"search", u"hashtag", u"i",
                               u"explore", u"settings", u"login", u"signup", u"messages",
                               u"notifications", u"tos", u"privacy", u"compose"});
}

bool IsTiktokProfile(const LinkParts& link) {
  return link.path.size() == 1 && IsHandle(link.path[0]);
}

bool IsLinkedinProfile(const LinkParts& link) {
  return link.path.size() == 2 &&
         OneOf(link.path[0], {u"company", u"in", u"school", u"showcase"}) &&
         IsAccountName(link.path[1]);
}

bool IsTelegramName(QStringView name) {
  // Telegram names are 3 to 64 characters of letters, digits and "_", with no dot or dash.
  return name.size() >= 3 && name.size() <= 64 && IsAccountName(name) && !name.contains(u'.') &&
         !name.contains(u'-');
}

bool IsTelegramProfile(const LinkParts& link) {
  const auto& path = link.path;
  if (path.size() == 1) {
    const QStringView name = path[0];
    // "+" begins an invitation or a telephone number.
    if (name.size() > 1 && name[0] == u'+') {
      return std::all_of(name.begin() + 1, name.end(), [](QChar c) {
        return IsAsciiLetter(c.unicode()) || IsDigit(c.unicode()) || c == u'_' || c == u'-';
      });
    }
    return IsTelegramName(name) &&
           !OneOf(name, {u"share", u"iv", u"addstickers", u"addemoji", u"addtheme", u"proxy",
                         u"socks", u"setlanguage", u"login", u"bg", u"confirmphone", u"invoice",
                         u"joinchat", u"contact"});
  }
  // The invitation code after "joinchat" may hold "-" and ".", which a Telegram name may not.
  if (path.size() == 2 && text::EqualsIgnoreCase(path[0], u"joinchat")) {
    return IsAccountName(path[1]);
  }
  return path.size() == 2 && text::EqualsIgnoreCase(path[0], u"s") && IsTelegramName(path[1]);
}

bool IsTelegramAppLink(const LinkParts& link) {
  if (link.HostIs(u"resolve")) {
    const QString domain = QueryValue(link.query, u"domain");
    return (!domain.isNull() && IsTelegramName(domain)) ||
           IsNumber(QueryValue(link.query, u"phone"));
  }
  return link.HostIs(u"join") && !QueryValue(link.query, u"invite").isEmpty();
}

bool IsWhatsappShortLink(const LinkParts& link) {
  const auto& path = link.path;
  // "wa.me/79991234567" passes; a number written with spaces is refused here though IsNumber
  // allows spaces.
  if (path.size() == 1) return IsNumber(path[0]) && !path[0].contains(u' ');
  return path.size() == 2 && OneOf(path[0], {u"message", u"qr"}) && IsAccountName(path[1]);
}

bool IsWhatsappSend(const LinkParts& link) {
  return link.path.size() == 1 && text::EqualsIgnoreCase(link.path[0], u"send") &&
         IsNumber(QueryValue(link.query, u"phone"));
}

bool IsViberLink(const LinkParts& link) {
  if (link.HostIs(u"pa")) return !QueryValue(link.query, u"chatURI").trimmed().isEmpty();
  return (link.HostIs(u"chat") || link.HostIs(u"add") || link.HostIs(u"contact")) &&
         IsNumber(QueryValue(link.query, u"number"));
}

bool IsSkypeLink(QStringView link) {
  // Reads the raw link, not its parts, so that a name such as "live:.cid.123" keeps its colon; the
  // scheme check before the call means a colon is always there.
  QStringView name = link.sliced(text::IndexOf(link, QChar(u':')) + 1);
  while (name.startsWith(u'/')) name = name.sliced(1);
  const qsizetype query = text::IndexOf(name, QChar(u'?'));
  if (query >= 0) name = name.first(query);
  // A name of one character, a placeholder such as "yourskype", or "skype" or "login" is refused.
  if (name.size() < 2 || IsPlaceholder(name) || OneOf(name, {u"skype", u"login"})) return false;
  // Skype names hold "live:" and "," too ("live:.cid.123", "a,b" for a group call).
  return std::all_of(name.begin(), name.end(), [](QChar c) {
    return IsAsciiLetter(c.unicode()) || IsDigit(c.unicode()) || c == u'_' || c == u'.' ||
           c == u'-' || c == u':' || c == u',' || c == u'+';
  });
}

bool IsMaxProfile(const LinkParts& link) {
  if (link.path.size() == 2) {
    return OneOf(link.path[0], {u"u", u"join"}) && IsAccountName(link.path[1]);
  }
  return link.path.size() == 1 && IsAccountName(link.path[0]) &&
         !OneOf(link.path[0],
                {u"download", u"app", u"apps", u"help", u"legal", u"about", u"privacy", u"terms",
                 u"business", u"developers", u"partners", u"news", u"blog", u"faq", u"u", u"join"});
}

// One row of the host table: a host as PartsOf leaves it, the kind that ProfileOf returns, and the
// checker of that host's paths.
struct Platform {
  QStringView host;  // without "www."
  QStringView kind;
  bool (*names)(const LinkParts&);
};

// Hosts compare in any case but exactly, so each mobile or alternative host needs a row of its
// own; several hosts share one kind and checker.
constexpr Platform kPlatforms[] = {
    {u"vk.com", u"vk", IsVkProfile},
    {u"m.vk.com", u"vk", IsVkProfile},
    {u"vk.ru", u"vk", IsVkProfile},
    {u"m.vk.ru", u"vk", IsVkProfile},
    {u"vk.me", u"vk", IsVkProfile},  // a community's messages
    {u"ok.ru", u"ok", IsOkProfile},
    {u"m.ok.ru", u"ok", IsOkProfile},
    {u"odnoklassniki.ru", u"ok", IsOkProfile},
    {u"youtube.com", u"youtube", IsYoutubeProfile},
    {u"m.youtube.com", u"youtube", IsYoutubeProfile},
    {u"rutube.ru", u"rutube", IsRutubeProfile},
    {u"dzen.ru", u"dzen", IsDzenProfile},
    {u"zen.yandex.ru", u"dzen", IsDzenProfile},
    {u"instagram.com", u"instagram", IsInstagramProfile},
    {u"instagr.am", u"instagram", IsInstagramProfile},
    {u"facebook.com", u"facebook", IsFacebookProfile},
    {u"m.facebook.com", u"facebook", IsFacebookProfile},
    {u"web.facebook.com", u"facebook", IsFacebookProfile},
    {u"fb.com", u"facebook", IsFacebookProfile},
    {u"twitter.com", u"x", IsXProfile},
    {u"mobile.twitter.com", u"x", IsXProfile},
    {u"x.com", u"x", IsXProfile},
    {u"tiktok.com", u"tiktok", IsTiktokProfile},
    {u"m.tiktok.com", u"tiktok", IsTiktokProfile},
    {u"linkedin.com", u"linkedin", IsLinkedinProfile},
    {u"t.me", u"telegram", IsTelegramProfile},
    {u"telegram.me", u"telegram", IsTelegramProfile},
    {u"telegram.dog", u"telegram", IsTelegramProfile},
    {u"wa.me", u"whatsapp", IsWhatsappShortLink},
    {u"api.whatsapp.com", u"whatsapp", IsWhatsappSend},
    {u"web.whatsapp.com", u"whatsapp", IsWhatsappSend},
    {u"whatsapp.com", u"whatsapp", IsWhatsappSend},
    {u"max.ru", u"max", IsMaxProfile},
};

// LinkedIn's country sites: "ru.linkedin.com".
bool IsLinkedinCountryHost(QStringView host) {
  return host.size() == 15 && host.endsWith(u".linkedin.com", Qt::CaseInsensitive);
}

}  // namespace

QString ProfileOf(QStringView link) {
  const LinkParts parts = PartsOf(link);
  if (parts.Http()) {
    // The first row whose host matches decides: a refused path on a known host returns null and
    // never tries the country rule or another row.
    for (const Platform& platform : kPlatforms) {
      if (parts.HostIs(platform.host)) {
        return platform.names(parts) ? platform.kind.toString() : QString();
      }
    }
    // Country sites of LinkedIn take the same path rules as linkedin.com.
    if (IsLinkedinCountryHost(parts.host) && IsLinkedinProfile(parts)) return u"linkedin"_qs;
    return {};
  }
  // Web schemes are handled above, so the remaining links are judged by scheme alone; any other
  // scheme gives null.
  if (parts.SchemeIs(u"tg")) return IsTelegramAppLink(parts) ? u"telegram"_qs : QString();
  if (parts.SchemeIs(u"whatsapp")) {
    return parts.HostIs(u"send") && IsNumber(QueryValue(parts.query, u"phone")) ? u"whatsapp"_qs
                                                                                : QString();
  }
  if (parts.SchemeIs(u"viber")) return IsViberLink(parts) ? u"viber"_qs : QString();
  // Passes the whole link, not its parts, since the Skype name may hold colons that PartsOf would
  // cut.
  if (parts.SchemeIs(u"skype")) return IsSkypeLink(link) ? u"skype"_qs : QString();
  return {};
}

QString ProfileKey(QStringView link) {
  QString key = link.toString().toLower();
  for (const QStringView scheme : {QStringView(u"https://"), QStringView(u"http://")}) {
    if (key.startsWith(scheme)) {
      key.remove(0, scheme.size());
      if (key.startsWith(u"www.")) {
        key.remove(0, 4);
      } else if (key.startsWith(u"m.")) {
        key.remove(0, 2);
      }
      break;
    }
  }
  while (key.endsWith(u'/')) key.chop(1);
  // Trailing slashes are gone, so "vk.com/club1/" and "vk.com/club1" give one key; a query or
  // fragment stays in the key.
  return key;
}
