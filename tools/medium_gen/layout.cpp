/*
 * Builds the list of items that make up the distribution tree: paths relative to its root, each
 * with a kind, a size and, for copies, a source. Layout adds the entries to one Builder in a fixed
 * order and hands the large MoreTemplates subtree to a helper, which first declares its folders
 * and then fills them. A folder's item comes before the items inside it, so the list can be worked
 * through front to back. Nothing is read from or written to disk here.
 */
#include "tools/medium_gen/layout.h"

#include <cstdio>
#include <cstdlib>

#include "tools/medium_gen/prng.h"

namespace pg::medium {

// Paired by index with Inputs::dlls: the first path given there is listed as pgbutton.dll,
// whatever its own file name.
const char* const kDllNames[7] = {"pgbutton.dll", "pgeffect.dll", "pgexport.dll", "pgfilter.dll",
                                  "pgheadng.dll", "pgimage.dll",  "pgtextur.dll"};

namespace {

// Picks the kind by extension, in lower case only: "Readme.txt" gives Kind::Text, while "A.GIF"
// matches nothing. An unknown extension aborts the run, so a new file type needs a line here
// first.
Kind KindOf(const std::string& name) {
    auto ends = [&](const char* ext) {
        std::string e = ext;
        // The length test comes first because the subtraction would wrap round for a name shorter
        // than the extension.
        return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".gif")) return Kind::Gif;
    if (ends(".png")) return Kind::Png;
    if (ends(".jpg")) return Kind::Jpeg;
    if (ends(".htm")) return Kind::Html;
    if (ends(".txt")) return Kind::Text;
    if (ends(".hlp")) return Kind::Help;
    if (ends(".exe") || ends(".dll")) return Kind::Exe;
    std::fprintf(stderr, "medium_gen: no kind for %s\n", name.c_str());
    std::abort();
}

class Builder {
  public:
    std::vector<Item> items;

    void Dir(const std::string& path) { items.push_back({path, Kind::Directory, 0, ""}); }
    // A generated file whose size is drawn from [lo, hi] by its own path.
    void File(const std::string& path, std::uint32_t lo, std::uint32_t hi) {
        // The seed rests on the path alone, so adding or moving other entries leaves this file's
        // size as it was, while renaming the file may change it.
        Prng rng(SeedFor("size:" + path));
        std::size_t name = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
        items.push_back({path, KindOf(path.substr(name)), rng.Range(lo, hi), ""});
    }
    // A library of the given size: its image, then zeros after its last section.
    void Library(const std::string& path, std::uint32_t size) {
        items.push_back({path, Kind::Library, size, ""});
    }
    // The size of 0 is not the file's length. The source is not opened here, so a missing one goes
    // unnoticed at this point.
    void Copy(const std::string& path, const std::string& source) {
        items.push_back({path, Kind::Copy, 0, source});
    }
};

// Pads with a zero so that names sort in number order: "Banner 02" comes before "Banner 10", where
// "Banner 2" would come after it.
std::string Two(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// Image sizes of the template tree by kind; pages are smaller.
void TemplateFile(Builder& b, const std::string& path) {
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".htm") == 0) {
        b.File(path, 2100, 5300);
    } else if (path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0) {
        b.File(path, 700, 1500);
    } else {
        b.File(path, 2550, 8650);
    }
}

// MoreTemplates: 63 directories, five levels deep, 3258 files.
void MoreTemplates(Builder& b) {
    // A folder that gets numbered pairs of page and image: the prefix "Banner" with ".gif" gives
    // "Banner 01.htm" and "Banner 01.gif".
    struct Leaf {
        std::string path;
        std::string prefix;
        std::string imageExt;
    };
    std::vector<Leaf> leaves;
    std::vector<std::string> inner;  // directories that hold directories
    const std::string top = "MoreTemplates";
    inner.push_back(top);
    auto dir = [&](const std::string& path) { b.Dir(path); };
    dir(top);

    // 3DHeadings: three alignments, three styles, and two sizes under the centred ones.
    const std::string h = top + "/3DHeadings";
    dir(h);
    inner.push_back(h);
    const char* const aligns[] = {"Centered", "Left Aligned", "Right Aligned"};
    // The folder's name, then the prefix of its files: "Gold Leaf" holds "Gold Heading 01.gif".
    const char* const styles[][2] = {
        {"Chrome", "Chrome Heading"}, {"Gold Leaf", "Gold Heading"}, {"Marble", "Marble Heading"}};
    for (const char* align : aligns) {
        std::string a = h + "/" + align;
        dir(a);
        inner.push_back(a);
        for (const auto& style : styles) {
            std::string s = a + "/" + style[0];
            dir(s);
            // Compared as a std::string because two const char* would compare addresses. A centred
            // style holds folders, so it goes to inner, and its two size folders become the
            // leaves.
            if (std::string(align) == "Centered") {
                inner.push_back(s);
                for (const char* size : {"Large Titles", "Small Titles"}) {
                    dir(s + "/" + size);
                    leaves.push_back({s + "/" + size, style[1], ".gif"});
                }
            } else {
                leaves.push_back({s, style[1], ".gif"});
            }
        }
    }
    auto group = [&](const std::string& name, std::initializer_list<const char*> subs,
                     const std::string& prefix, const std::string& ext) {
        std::string g = top + "/" + name;
        dir(g);
        inner.push_back(g);
        for (const char* sub : subs) {
            dir(g + "/" + sub);
            leaves.push_back({g + "/" + sub, prefix, ext});
        }
    };
    group("Animated Banners", {"Holiday", "Sale & Promo", "Seasonal"}, "Banner", ".gif");
    group("Backgrounds", {"Abstract", "Nature", "Patterns", "Solid Tones"}, "Backdrop", ".jpg");
    group("Buttons", {"Glass", "Metal", "Round", "Square"}, "Button", ".png");
    group("Fun & Games", {"Cartoons", "Party Time!"}, "Party", ".gif");
    // The call above gave both folders the prefix "Party". They are reached by position from the
    // end, Party Time! last and Cartoons before it, so these two lines must directly follow that
    // call.
    leaves.back().prefix = "Party";
    leaves[leaves.size() - 2].prefix = "Cartoon";
    // Two levels below a group: Bullets & Rules, Navigation Bars, Page Layouts.
    auto nested = [&](const std::string& name, std::initializer_list<const char*> subs,
                      std::initializer_list<const char*> kinds, const std::string& prefix,
                      const std::string& ext) {
        std::string g = top + "/" + name;
        dir(g);
        inner.push_back(g);
        for (const char* sub : subs) {
            std::string s = g + "/" + sub;
            dir(s);
            inner.push_back(s);
            for (const char* kind : kinds) {
                dir(s + "/" + kind);
                leaves.push_back({s + "/" + kind, prefix, ext});
            }
        }
    };
    nested("Bullets & Rules", {"Bullets", "Rules"}, {"Animated", "Static"}, "Bullet", ".gif");
    nested("Navigation Bars", {"Horizontal", "Vertical"}, {"Classic", "Modern"}, "NavBar", ".gif");
    nested("Page Layouts", {"Business", "Family", "Personal"}, {"1 Column", "2 Columns"}, "Layout",
           ".jpg");
    // The business pages in two columns come with and without a sidebar.
    const std::string twoColumns = top + "/Page Layouts/Business/2 Columns";
    // The nested call has already made this folder a leaf. It is taken out so that it gets no
    // numbered pairs of its own, and joins inner instead. The loop stops at once because erase
    // shifts the later leaves down.
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (leaves[i].path == twoColumns) {
            leaves.erase(leaves.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    inner.push_back(twoColumns);
    for (const char* sub : {"No Sidebar", "Sidebar"}) {
        dir(twoColumns + "/" + sub);
        leaves.push_back({twoColumns + "/" + sub, "Layout", ".jpg"});
    }

    // These are 23 folders, which gives 46 files.
    for (const std::string& d : inner) {
        TemplateFile(b, d + "/index.htm");
        TemplateFile(b, d + "/preview.gif");
    }
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const Leaf& leaf = leaves[i];
        // Forty pairs make 80 files in a leaf. Party Time! has 39 pairs and the named banner pair,
        // so 80 as well. The 40 leaves thus hold 3200 files; the 46 above and the 12 read-me files
        // below bring the total to 3258.
        int pairs = 40;
        if (leaf.path == top + "/Fun & Games/Party Time!") {
            pairs = 39;
            TemplateFile(b, leaf.path + "/Happy Birthday Banner!.gif");
            TemplateFile(b, leaf.path + "/Happy Birthday Banner!.htm");
        }
        for (int n = 1; n <= pairs; ++n) {
            TemplateFile(b, leaf.path + "/" + leaf.prefix + " " + Two(n) + ".htm");
            TemplateFile(b, leaf.path + "/" + leaf.prefix + " " + Two(n) + leaf.imageExt);
        }
        // The first twelve leaves are those of 3DHeadings: six under Centered and three under each
        // other alignment. A leaf added ahead of them would move the read-me files.
        if (i < 12) TemplateFile(b, leaf.path + "/Read Me.txt");
    }
}

}  // namespace

std::vector<Item> Layout(const Inputs& inputs) {
    Builder b;

    b.Dir("Backgrounds");
    for (const char* name :
         {"Bark.jpg",   "Blue Marble.jpg", "Brick.jpg",     "Burlap.gif", "Canvas.jpg",
          "Clouds.jpg", "Cork.jpg",        "Denim.jpg",     "Fabric.gif", "Granite.jpg",
          "Grass.jpg",  "Leather.jpg",     "Linen.gif",     "Marble.jpg", "Metal.jpg",
          "Oak.jpg",    "Paper.gif",       "Parchment.jpg", "Pine.jpg",   "Rust.jpg",
          "Sand.jpg",   "Sky.jpg",         "Slate.jpg",     "Stucco.gif", "Water.jpg",
          "Wood.jpg"}) {
        b.File(std::string("Backgrounds/") + name, 6000, 18000);
    }

    b.Dir("Buttons");
    // Six colours by six names give 36 files, from AquaBack.gif to RedUp.gif.
    for (const char* colour : {"Aqua", "Blue", "Gold", "Green", "Grey", "Red"}) {
        for (const char* what : {"Back", "Home", "Mail", "Next", "Search", "Up"}) {
            b.File(std::string("Buttons/") + colour + what + ".gif", 900, 2600);
        }
    }

    b.Dir("Export");

    b.File("folder.gif", 900, 1300);
    b.File("folderup.gif", 900, 1300);

    b.Dir("Fonts");
    const char* const fonts[][2] = {
        {"Balth___.ttf", "LiberationSerif-Regular.ttf"},
        {"BalthB__.ttf", "LiberationSerif-Bold.ttf"},
        {"BalthI__.ttf", "LiberationSerif-Italic.ttf"},
        {"BalthBI_.ttf", "LiberationSerif-BoldItalic.ttf"},
        {"Crisp___.ttf", "LiberationSans-Regular.ttf"},
        {"CrispB__.ttf", "LiberationSans-Bold.ttf"},
        {"CrispI__.ttf", "LiberationSans-Italic.ttf"},
        {"CrispBI_.ttf", "LiberationSans-BoldItalic.ttf"},
        {"Typew___.ttf", "LiberationMono-Regular.ttf"},
    };
    // Fonts must go through Copy: KindOf knows no ".ttf", so File would abort.
    for (const auto& font : fonts) {
        b.Copy(std::string("Fonts/") + font[0], inputs.fontsDir + "/" + font[1]);
    }

    b.File("History.txt", 16000, 19000);

    MoreTemplates(b);

    b.Dir("MyDocs");
    // Only Samples gets files; the other six folders stay empty.
    for (const char* sub :
         {"Drafts", "Images", "My Pages", "Projects", "Published", "Samples", "Scratch"}) {
        b.Dir(std::string("MyDocs/") + sub);
    }
    b.File("MyDocs/Samples/Sample Page.htm", 4000, 6000);
    b.File("MyDocs/Samples/Sample1.gif", 5000, 9000);
    b.File("MyDocs/Samples/Sample2.jpg", 12000, 20000);
    b.File("MyDocs/Samples/Welcome!.htm", 2500, 4000);

    // Equal bounds fix the size, here at exactly 704512 bytes. The other programs below are pinned
    // in the same way.
    b.File("PageGlow.exe", 704512, 704512);
    b.File("pgbanner.gif", 9000, 12000);
    b.File("pgsplash.gif", 30000, 40000);

    b.Dir("prompts");
    for (const char* name :
         {"Buttons.txt", "Colors.txt", "Export.txt", "Fonts.txt", "Headings.txt", "Images.txt",
          "Intro.txt", "Layout.txt", "Publish.txt", "Text.txt", "Welcome.txt"}) {
        b.File(std::string("prompts/") + name, 600, 2400);
    }

    b.File("Readme.txt", 9000, 12000);
    b.File("Register.hlp", 20000, 26000);
    b.File("Setup.hlp", 38000, 44000);

    b.Dir("System");
    // The run-time: an image that loads, older than any real one, so that it never replaces
    // a machine's own (the installer keeps newer files).
    b.Library("System/msvcrt40.dll", 326656);
    b.Dir("System/SR Dlls");
    b.Dir("System/SSR Dlls");
    // Stops at the shorter list. With three libraries given, only pgbutton.dll, pgeffect.dll and
    // pgexport.dll are listed, and no error is raised; paths after the seventh are ignored.
    for (std::size_t i = 0; i < 7 && i < inputs.dlls.size(); ++i) {
        b.Copy(std::string("System/SSR Dlls/") + kDllNames[i], inputs.dlls[i]);
    }

    b.Dir("Templates");
    for (const char* name : {"blank.gif", "blank.htm", "default.gif", "default.htm", "index.htm",
                             "readme.txt", "Template Guide.txt"}) {
        b.File(std::string("Templates/") + name, 1500, 4000);
    }
    // Six folders with twenty pairs each give 240 files, such as "Templates/School/School 07.htm".
    for (const char* sub : {"Business", "Family", "Hobbies", "Holiday", "Personal", "School"}) {
        std::string d = std::string("Templates/") + sub;
        b.Dir(d);
        for (int n = 1; n <= 20; ++n) {
            b.File(d + "/" + sub + " " + Two(n) + ".htm", 1400, 3000);
            b.File(d + "/" + sub + " " + Two(n) + ".gif", 900, 2600);
        }
    }

    b.Dir("Textures");
    for (const char* name :
         {"Bubbles", "Burst",  "Carbon",   "Chrome",  "Cobalt", "Crackle", "Crystal", "Diamond",
          "Dots",    "Felt",   "Flame",    "Frost",   "Gravel", "Ice",     "Lava",    "Mesh",
          "Moss",    "Nebula", "Pebbles",  "Plaid",   "Plasma", "Ripple",  "Rock",    "Sandstone",
          "Scales",  "Smoke",  "Snake",    "Speckle", "Sponge", "Stars",   "Steel",   "Stone",
          "Straw",   "Swirl",  "Terrazzo", "Tiles",   "Velvet", "Waves",   "Weave",   "Wicker",
          "Wool",    "Zebra",  "Zigzag"}) {
        b.File(std::string("Textures/") + name + ".jpg", 3000, 11000);
    }

    b.File("textureshelp.gif", 5000, 7000);
    b.File("UnInstall.exe", 57344, 57344);
    b.File("WebHelp.exe", 94208, 94208);
    b.File("WebLogo.gif", 4000, 6000);
    b.File("WebView.exe", 348160, 348160);
    b.File("WebView.hlp", 170000, 190000);
    b.File("workfile.gif", 1500, 2500);
    b.File("wwwlogo.gif", 3000, 4000);
    return b.items;
}

}  // namespace pg::medium
