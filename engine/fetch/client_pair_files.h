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
// Only a regular file counts as a file of the pair: a symbolic link (never followed), a folder
// or a pipe (never opened to wait on) of a pair's name is not one, and in the program folder it
// is never replaced. Returns "" when both files are in place, else why no pair could be had
// (the program folder holds one file of the two, or something else of a pair's name, or the
// pair could not be written); https requests then fail as they do without a pair. Safe when
// several programs start in one folder at once.
QString PrepareClientPairFiles(FetchSettings& settings, const QString& programFolder);

// Writes a new self-signed certificate (CN "phone-harvester client", RSA 2048, valid ten years,
// for client authentication) to certFile and its unencrypted key to keyFile, readable and
// writable by its owner only. Neither name may be taken yet: an existing file is never replaced
// nor a link written through, and on a failure the files it made are removed. Throws HarvestError saying what failed.
void MakeSelfSignedPair(const QString& certFile, const QString& keyFile);
