// Announcing the fonts that an install placed, as Windows installers do: each one loaded into the
// system's font table and named in the Fonts key, then one notice to every top-level window.
#pragma once

// The Fonts key below HKEY_LOCAL_MACHINE on each platform.
inline constexpr char kFontsKey9x[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
inline constexpr char kFontsKeyNT[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// For every font record of the manifest whose file is in fontsDir and whose value ("<full name>
// (TrueType)", the name from the font's own name table) is not yet in the Fonts key of the
// platform (isNT): AddFontResourceA, then the value, whose data is the file name. A value that
// is there is never overwritten, and its font not added again. When at least one font was
// added, WM_FONTCHANGE is sent to every top-level window. Returns the number of fonts added.
int AnnounceFonts(const char* fontsDir, int isNT);
