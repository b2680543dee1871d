/*
 * Turns a SiteRecord into the texts the results show: Russian status words for the window and the
 * workbook, fixed English status names for JSON Lines, and comma-joined e-mail and profile lists.
 * StatusOfLoaded chooses the status of a row whose site was loaded.
 */
#include "run/result_table.h"

#include <QStringList>

QString StatusText(const SiteRecord& row) {
  switch (row.status) {
    case RowStatus::kLoaded:
      return QStringLiteral("загружен");
    case RowStatus::kNoNumbers:
      return QStringLiteral("нет номеров");
    case RowStatus::kFailed:
      return QStringLiteral("ошибка: ") + row.error;
    case RowStatus::kNotLoaded:
      return QStringLiteral("не загружен: остановлено");
    case RowStatus::kRepeat:
      // repeatOf counts from 0 and the text counts from 1, so a repeat of the first list line
      // (repeatOf 0) reads "повтор строки 1".
      return QStringLiteral("повтор строки %1").arg(row.repeatOf + 1);
    case RowStatus::kBlank:
      break;
  }
  // A blank row, or a status value outside the enum, shows as an empty cell.
  return QString();
}

QString StatusName(RowStatus status) {
  switch (status) {
    case RowStatus::kLoaded:
      return QStringLiteral("loaded");
    case RowStatus::kNoNumbers:
      return QStringLiteral("no_numbers");
    case RowStatus::kFailed:
      return QStringLiteral("failed");
    case RowStatus::kNotLoaded:
      return QStringLiteral("not_loaded");
    case RowStatus::kRepeat:
      return QStringLiteral("repeat");
    case RowStatus::kBlank:
      break;
  }
  return QStringLiteral("blank");
}

RowStatus StatusOfLoaded(const SiteRecord& row) {
  // An error takes precedence over numbers, so a row that has both reads as kFailed.
  if (!row.error.isEmpty()) return RowStatus::kFailed;
  return row.numbers.isEmpty() ? RowStatus::kNoNumbers : RowStatus::kLoaded;
}

QString EmailListText(const SiteRecord& row) {
  QStringList addresses;
  addresses.reserve(row.contacts.emails.size());
  for (const FoundEmail& email : row.contacts.emails) addresses.append(email.address);
  return addresses.join(QStringLiteral(", "));
}

QString ProfileListText(const SiteRecord& row) {
  QStringList profiles;
  profiles.reserve(row.contacts.profiles.size());
  for (const FoundProfile& profile : row.contacts.profiles) profiles.append(ProfileText(profile));
  return profiles.join(QStringLiteral(", "));
}
