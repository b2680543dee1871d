#pragma once
// Where the client pair that a run presents to https servers comes from: the working folder,
// else the program folder, where the program makes a self-signed pair when neither has one.
//
//   PrepareClientPairFiles  points the fetch settings at the pair to use, making it if need be
//   MakeSelfSignedPair      a new self-signed certificate and its key, written to two new files

#include <QString>

#include "fetch/fetch_settings.h"

// Relative names in settings.certFile and settings.keyFile are looked up in the working folder;
// when it does not hold both files, the settings are pointed at the program folder's, and when
// that folder holds neither, a self-signed pair is made there. Absolute names are left alone.
// Returns "" when both files are in place, else why no pair could be had (the program folder
// holds one file of the two, or the pair could not be written); https requests then fail as
// they do without a pair. Safe when several programs start in one folder at once.
QString PrepareClientPairFiles(FetchSettings& settings, const QString& programFolder);

// Writes a new self-signed certificate (CN "phone-harvester client", RSA 2048, valid ten years,
// for client authentication) to certFile and its unencrypted key to keyFile, readable and
// writable by its owner only. Neither file may exist yet: an existing file is never replaced,
// and on a failure the files it made are removed. Throws HarvestError saying what failed.
void MakeSelfSignedPair(const QString& certFile, const QString& keyFile);
