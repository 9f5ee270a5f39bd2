#pragma once
// The texts a user reads go through Qt's translation system. Japanese is the
// source language: the texts are written in Japanese in the code, and a
// program that installs no translator (tovrel-node by default) shows them as
// they stand. The window installs the English translation in every session
// that is not Japanese (see the window's language choice).
//
// Texts that leave the program (messages on the wire, Setting.ini, the list
// files, tovrel-node's event names and keys) never pass through here.
#include <string>

// The translation of `sourceUtf8` in `context`, as CP932 (the engine's text).
// lupdate reads calls of TrCp932 as it reads QCoreApplication::translate.
std::string TrCp932(const char* context, const char* sourceUtf8);
