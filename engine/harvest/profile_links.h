#pragma once
// The messenger and social profiles that links name, by the link alone.
//
//   ProfileOf   the kind of profile a link names, "" for none
//   ProfileKey  the form under which two links of one profile compare equal
//
// A profile is the page of one account, channel, group or chat:
//   whatsapp   wa.me/NUMBER, wa.me/message/ID, api.whatsapp.com/send?phone=NUMBER (web. too),
//              whatsapp://send?phone=NUMBER
//   telegram   t.me/NAME, telegram.me/NAME, t.me/+INVITE, t.me/joinchat/ID, t.me/s/NAME,
//              tg://resolve?domain=NAME (or phone=), tg://join?invite=ID
//   viber      viber://chat, viber://add, viber://contact with number=, viber://pa with chatURI=
//   vk         vk.com/NAME, vk.ru/NAME (m. too), vk.me/NAME: one name, not a post, video, photo
//              or page of the platform's own
//   ok         ok.ru/NAME, ok.ru/group/ID, ok.ru/profile/ID
//   youtube    youtube.com/@NAME, /channel/ID, /c/NAME, /user/NAME (and a tab of one after it)
//   rutube     rutube.ru/channel/ID
//   dzen       dzen.ru/NAME, dzen.ru/id/ID, zen.yandex.ru/NAME, /id/ID, /media/NAME
//   instagram  instagram.com/NAME
//   facebook   facebook.com/NAME, fb.com/NAME, /profile.php?id=N, /groups/NAME, /pages/NAME/ID
//   x          twitter.com/NAME, x.com/NAME
//   tiktok     tiktok.com/@NAME
//   linkedin   linkedin.com/company/NAME, /in/NAME, /school/NAME, /showcase/NAME
//   skype      skype:NAME, with ?call, ?chat or the like
//   max        max.ru/NAME, max.ru/u/ID, max.ru/join/ID
// over http or https, with "www." or without. Share buttons, like widgets and their scripts,
// single posts and videos, a platform's home page and the placeholder names that templates
// leave (username, yourpage, your_account, "UC..." ...) name none.

#include <QString>
#include <QStringView>

// The kind of profile that link (read as a browser reads an href, with an absolute address)
// names: one of those listed above, "" when it names none.
QString ProfileOf(QStringView link);

// The link folded for comparison: lower-cased, without "http://" or "https://", "www." or
// "m." before the host, or a trailing "/".
QString ProfileKey(QStringView link);
