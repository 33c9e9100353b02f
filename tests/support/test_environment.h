// What a test's answer must not depend on: the machine's time zone, locale and (for tests that
// draw) its fonts, style and screen scaling. Every test program pins them before its first test.
#pragma once

namespace zerin::testing {

// Time zone UTC and the C locale (UTF-8) for this process and the programs it starts. A test
// that is about a zone or a locale sets its own.
void PinTimeAndLocale();

// A home folder of the test program's own, empty at start and removed at exit: HOME and the XDG
// configuration, data, state and cache folders below it, so that no test reads what a user keeps
// in theirs or leaves anything there.
void PinHome();

// Before the QApplication exists: one font family (chosen by a fontconfig file of the tests,
// DejaVu Sans unless ZERIN_TEST_FONTCONFIG names another), the offscreen platform unless another
// is set, no desktop theme, a device pixel ratio of 1.
void PinDrawingEnvironment();

// Once the QApplication exists: the Fusion style with its own palette, the English (US) locale.
void PinApplicationLook();

}  // namespace zerin::testing
