#include "platform/registry/hive.h"

#include <cstdio>

namespace pg::registry {

namespace {

// Folds ASCII letters only, whatever the locale; bytes from 0x80 up must match exactly. It has to
// agree with FoldName, by which the maps are keyed.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Both sides are folded in the comparison, so "HEX:" matches "hex:".
bool StartsWithFolded(std::string_view text, std::string_view lowerPrefix) {
    return text.size() >= lowerPrefix.size() &&
           SameName(text.substr(0, lowerPrefix.size()), lowerPrefix);
}

// ---- Reading ---------------------------------------------------------------------------

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Gives -1 for anything that is not a hex digit; the callers take that as a malformed line.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quoted string with \\ and \" escapes, starting at text[0] == '"'. Returns false when the
// closing quote is missing; on success 'rest' is what follows the closing quote.
bool ParseQuoted(std::string_view text, std::string* out, std::string_view* rest) {
    if (text.empty() || text.front() != '"') return false;
    out->clear();
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        // The character after a backslash is taken as it is, so \" does not close the string and
        // \n is just an n. A backslash that ends the text has no partner; it is kept as a
        // character, and the missing quote then fails the parse.
        if (c == '\\' && i + 1 < text.size()) {
            out->push_back(text[++i]);
        } else if (c == '"') {
            *rest = text.substr(i + 1);
            return true;
        } else {
            out->push_back(c);
        }
    }
    return false;
}

// What follows a value's data: nothing, or blanks and a ';' comment. The comment, with the
// blanks before it, is kept as the value's suffix.
bool TakeSuffix(std::string_view rest, std::string* suffix) {
    std::string_view trimmed = TrimLeft(rest);
    if (trimmed.empty()) {
        suffix->clear();
        return true;
    }
    // Any other text after the closing quote makes the whole line unreadable; the reader then
    // keeps it as plain text without a value.
    if (trimmed.front() != ';') return false;
    // The untrimmed rest is stored, so that in "a"="b"  ; note the two blanks survive when
    // SetValue rewrites the line.
    suffix->assign(rest);
    return true;
}

// Splits data from a trailing ';' comment: hex and dword data hold no ';'.
std::string_view SplitComment(std::string_view data, std::string* suffix) {
    std::size_t semi = data.find(';');
    if (semi == std::string_view::npos) {
        suffix->clear();
        return TrimRight(data);
    }
    // body starts where data does, so its length is also the place where the suffix begins: "1f ;
    // on" gives "1f" and " ; on".
    std::string_view body = TrimRight(data.substr(0, semi));
    suffix->assign(data.substr(body.size()));
    return body;
}

// "xx,xx,..." with the wrapped lines already joined.
bool ParseHexBytes(std::string_view text, std::string* out) {
    // Each byte needs exactly two digits, with blanks allowed around the commas: "43, 3a,00" gives
    // three bytes, "4,3a" is refused. Empty text gives empty data, and a comma after the last byte
    // is accepted.
    out->clear();
    text = TrimLeft(text);
    while (!text.empty()) {
        if (text.size() < 2) return false;
        int hi = HexDigit(text[0]);
        int lo = HexDigit(text[1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>((hi << 4) | lo));
        text = TrimLeft(text.substr(2));
        if (text.empty()) break;
        if (text.front() != ',') return false;
        text = TrimLeft(text.substr(1));
    }
    return true;
}

// Tells the reader which data may go on over several lines.
bool IsHexData(std::string_view data) {
    return StartsWithFolded(data, "hex:") || StartsWithFolded(data, "hex(");
}

// The data after '=': a string, dword:, hex: or hex(N):, in either case and with blanks where
// a person would put them, and perhaps a comment after it.
bool ParseData(std::string_view text, DWORD* type, std::string* data, std::string* suffix) {
    // On false the outputs may be partly filled; the caller must not use them.
    std::string_view rest;
    if (!text.empty() && text.front() == '"') {
        if (!ParseQuoted(text, data, &rest) || !TakeSuffix(rest, suffix)) return false;
        // The quoted form leaves out the string's closing zero; it is put back here and taken off
        // again by AppendData.
        data->push_back('\0');
        *type = 1;  // REG_SZ
        return true;
    }
    if (StartsWithFolded(text, "dword:")) {
        std::string_view digits = TrimLeft(SplitComment(text.substr(6), suffix));
        // Eight digits fill the 32 bits, so the shifts below cannot lose any; fewer are read as if
        // zeros stood before them.
        if (digits.empty() || digits.size() > 8) return false;
        DWORD v = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0) return false;
            v = (v << 4) | static_cast<DWORD>(d);
        }
        data->assign(4, '\0');
        // Stored lowest byte first: dword:1f becomes the bytes 1f 00 00 00.
        for (int i = 0; i < 4; ++i) (*data)[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        *type = 4;  // REG_DWORD
        return true;
    }
    if (StartsWithFolded(text, "hex:")) {
        *type = 3;  // REG_BINARY
        return ParseHexBytes(SplitComment(text.substr(4), suffix), data);
    }
    if (StartsWithFolded(text, "hex(")) {
        std::size_t close = text.find(')');
        // The digits start at index 4, so a close of 4 means empty parentheses and one above 12
        // means more than eight digits. hex(7): has its close at 5 and gives type 7.
        if (close == std::string_view::npos || close == 4 || close > 12) return false;
        DWORD t = 0;
        for (char c : text.substr(4, close - 4)) {
            int d = HexDigit(c);
            if (d < 0) return false;
            t = (t << 4) | static_cast<DWORD>(d);
        }
        if (close + 1 >= text.size() || text[close + 1] != ':') return false;
        *type = t;
        return ParseHexBytes(SplitComment(text.substr(close + 2), suffix), data);
    }
    // Other forms, such as a lone "-", are not read as data; the reader keeps such a line as text.
    return false;
}

// The "name" or @ of a value line, and what follows the '='.
bool SplitValueLine(std::string_view line, std::string* name, std::string_view* data) {
    // Blank lines, comments and the signature line come out false here, having neither @ nor a
    // quoted name at their start. @ gives the empty name, which stands for the default value.
    std::string_view rest;
    if (line.empty()) return false;
    if (line.front() == '@') {
        name->clear();
        rest = line.substr(1);
    } else if (!ParseQuoted(line, name, &rest)) {
        return false;
    }
    rest = TrimLeft(rest);
    if (rest.empty() || rest.front() != '=') return false;
    *data = TrimLeft(rest.substr(1));
    // data is a view into line and is not empty on success, which lets the reader look at its last
    // character.
    return !data->empty();
}

// ---- Writing ---------------------------------------------------------------------------

void AppendQuoted(std::string* out, std::string_view text) {
    // The counterpart of ParseQuoted: it escapes just the two characters that would end or alter
    // the quoted text.
    out->push_back('"');
    for (char c : text) {
        if (c == '\\' || c == '"') out->push_back('\\');
        out->push_back(c);
    }
    out->push_back('"');
}

// Text that the quoted form carries unchanged: no zero, no line break, no control byte.
bool IsPlainText(std::string_view text) {
    for (char c : text) {
        // Taken as unsigned, so bytes from 0x80 up count as text and not as negative control
        // codes. A tab is below 0x20 and sends the value to the hex form.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

// Picks the form that ParseData turns back into the same type and bytes. The strict tests on the
// quoted and dword forms serve this; whatever fails them goes out as hex.
void AppendData(std::string* out, const RegValue& value, const std::string& newline) {
    const std::string& d = value.data;
    // The closing zero must be there, since reading a quoted string adds one. The bytes 41 42
    // without a zero are therefore written as hex(1):41,42 and not as "AB".
    if (value.type == 1 && !d.empty() && d.back() == '\0' &&
        IsPlainText(std::string_view(d).substr(0, d.size() - 1))) {
        AppendQuoted(out, std::string_view(d).substr(0, d.size() - 1));
        return;
    }
    char buf[16];
    // A REG_DWORD of any other length cannot be given as a number and is written as hex(4):.
    if (value.type == 4 && d.size() == 4) {
        DWORD v = 0;
        // Starts at the highest byte, the last one stored: 1f 00 00 00 becomes dword:0000001f.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[i]);
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v));
        out->append(buf);
        return;
    }
    // Every type, REG_BINARY included, names itself: hex(N):.
    std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(value.type));
    out->append(buf);
    // Long data is wrapped as regedit does: a trailing backslash, the next line indented.
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(d[i]));
        out->append(buf);
        // No comma and no wrap after the last byte, so the value does not end in a backslash that
        // would draw in the next line.
        if (i + 1 == d.size()) break;
        out->push_back(',');
        // Counted from the start of out, so the value's name shortens the first line. A following
        // line holds 25 bytes: 2 blanks and 25 times 3 characters make 77, the first length above
        // 76.
        if (out->size() - lineStart > 76) {
            out->push_back('\\');
            out->append(newline);
            out->append("  ");
            // Steps back over the two blanks so that they count towards the new line's length.
            lineStart = out->size() - 2;
        }
    }
}

// The line end a line carries: "\r\n", "\n", "\r" or none (the file's last line).
std::string_view LineEnd(std::string_view text) {
    // The pair is tested first; otherwise a line ending in CR LF would seem to end in LF alone.
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n")
        return text.substr(text.size() - 2);
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        return text.substr(text.size() - 1);
    return {};
}

}  // namespace

// Accepts the empty path, which is the root, and otherwise components of 1 to 255 bytes without
// control characters, nested at most kMaxKeyDepth deep.
bool IsValidKeyPath(std::string_view path) {
    std::size_t component = 0;
    std::size_t depth = path.empty() ? 0 : 1;
    // Runs one step past the end, so that the last component is checked like one closed by a
    // backslash. "A\B" has depth 2; "\A", "A\\B" and "A\" each have an empty component and fail.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            if (!path.empty() && (component == 0 || component > 255)) return false;
            if (i < path.size() && ++depth > kMaxKeyDepth) return false;
            component = 0;
            continue;
        }
        // A line break here would split the key's header line in the file.
        if (static_cast<unsigned char>(path[i]) < 0x20) return false;
        ++component;
    }
    return true;
}

// Makes the lookup form used in children_, valueIndex_ and HiveLine::valueName; the spelling to be
// written is kept apart, in the key's or value's own name.
std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// An empty text passes, and ParseHive gives it a signature line. Otherwise the first line must be
// REGEDIT4 in either case, perhaps after a UTF-8 mark and with blanks behind it.
bool IsHiveText(std::string_view text) {
    if (text.empty()) return true;
    // A zero byte also rules out UTF-16 text, in which ASCII letters carry one.
    if (text.find('\0') != std::string_view::npos) return false;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t end = text.find_first_of("\r\n");
    std::string_view first =
        TrimRight(text.substr(0, end == std::string_view::npos ? text.size() : end));
    return SameName(first, "regedit4");
}

// The index holds for both values_ and valueLines_, which run in parallel: entry i of one belongs
// to entry i of the other.
std::size_t RegKey::IndexOf(std::string_view name) const {
    auto it = valueIndex_.find(FoldName(name));
    return it == valueIndex_.end() ? kNoValue : it->second;
}

// The pointer goes into values_; do not keep it over a call that adds or deletes a value of this
// key.
const RegValue* RegKey::FindValue(std::string_view name) const {
    std::size_t i = IndexOf(name);
    return i == kNoValue ? nullptr : &values_[i];
}

// Climbs to the root, collecting the leaf first, then joins the names in reverse. The root has no
// parent and adds nothing, so its own path is "".
std::string RegKey::Path() const {
    std::vector<const RegKey*> chain;
    for (const RegKey* k = this; k->parent_ != nullptr; k = k->parent_) chain.push_back(k);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path.push_back('\\');
        path.append((*it)->name_);
    }
    return path;
}

// ---- The hive ---------------------------------------------------------------------------

Hive::Hive(std::string rootName, Unplaced)
    : rootName_(std::move(rootName)), root_(std::make_unique<RegKey>()) {}

// Starts with the signature line. AppendHeader inserts after the last line, so the list must hold
// one before the first key is added.
Hive::Hive(std::string rootName) : Hive(std::move(rootName), Unplaced{}) {
    lines_.push_back(HiveLine{"REGEDIT4" + newline_, nullptr, false, {}, {}});
}

// Goes down one component at a time by folded name. The empty path skips the loop and gives the
// root.
const RegKey* Hive::Find(std::string_view path) const {
    const RegKey* current = root_.get();
    std::size_t start = 0;
    while (current != nullptr && start < path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        auto it = current->children_.find(FoldName(path.substr(start, end - start)));
        current = it == current->children_.end() ? nullptr : it->second.get();
        start = end + 1;
    }
    return current;
}

// The search is the const one; casting const away is allowed because this hive is itself not
// const.
RegKey* Hive::Find(std::string_view path) {
    return const_cast<RegKey*>(static_cast<const Hive*>(this)->Find(path));
}

// Adds to the tree alone and writes no line, so that HiveReader can use it for headers it already
// has as text.
RegKey& Hive::EnsureNode(std::string_view path, bool* created) {
    if (created) *created = false;
    RegKey* current = root_.get();
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view name = path.substr(start, end - start);
        // A new entry holds a null pointer until the branch below fills it. The first mention of a
        // key fixes its spelling; a later one in another case finds the same key.
        auto [it, isNew] = current->children_.try_emplace(FoldName(name));
        if (isNew) {
            it->second = std::make_unique<RegKey>();
            it->second->name_ = std::string(name);
            it->second->parent_ = current;
        }
        // Overwritten at each step, so the last component decides. That is enough: below a new key
        // every further one is new as well.
        if (created) *created = isNew;
        current = it->second.get();
        start = end + 1;
    }
    return *current;
}

// Adds one header, for the last key of the path alone. Creating Software\A\B in an empty hive
// writes a single section, and Software and Software\A get none of their own.
RegKey& Hive::Ensure(std::string_view path, bool* created) {
    bool isNew = false;
    RegKey& key = EnsureNode(path, &isNew);
    // The new key's header implies its new parents.
    if (isNew) AppendHeader(key);
    if (created) *created = isNew;
    return key;
}

std::string Hive::HeaderText(const RegKey& key) const {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on chained + of strings inlined.
    std::string text = newline_;
    text += '[';
    text += rootName_;
    if (key.parent_ != nullptr) {
        text += '\\';
        text += key.Path();
    }
    text += ']';
    text += newline_;
    return text;
}

// Leaves out the final line end, which the caller adds; long hex data may still hold line breaks
// inside.
std::string Hive::ValueText(const RegValue& value) const {
    std::string text;
    if (value.name.empty()) {
        text.push_back('@');
    } else {
        AppendQuoted(&text, value.name);
    }
    text.push_back('=');
    AppendData(&text, value, newline_);
    return text;
}

// at must be a real line and not end(), since its text is read and perhaps completed.
HiveLines::iterator Hive::InsertAfter(HiveLines::iterator at, HiveLine line) {
    // The file's last line may lack its line end; what follows it starts a line of its own.
    if (LineEnd(at->text).empty()) at->text.append(newline_);
    return lines_.insert(std::next(at), std::move(line));
}

// Puts the section at the end of the file. placed_ says that lastLine_ can be used; until then the
// iterator must not be followed.
void Hive::AppendHeader(RegKey& key) {
    auto at = InsertAfter(std::prev(lines_.end()), HiveLine{HeaderText(key), &key, true, {}, {}});
    key.placed_ = true;
    key.lastLine_ = at;
}

// Returns whether anything changed. A known value has its line rewritten in place; a new one gets
// a line at the end of the key's section.
bool Hive::SetValue(RegKey& key, std::string_view name, DWORD type, std::string data) {
    if (std::size_t i = key.IndexOf(name); i != RegKey::kNoValue) {
        RegValue& value = key.values_[i];
        if (value.type == type && value.data == data) return false;
        value.type = type;
        value.data = std::move(data);
        // With several lines for one name this is the last one read, the one whose data counts.
        HiveLine& line = *key.valueLines_[i];
        // A copy, because LineEnd gives a view into the text that the next statement replaces.
        std::string end(LineEnd(line.text));
        line.text = ValueText(value) + line.suffix + end;
        return true;
    }
    // A key implied only by its subkeys, or the root, may have no section yet; the value's line
    // needs one to stand in.
    if (!key.placed_) AppendHeader(key);
    // The size before the push is the index the new value will have.
    key.valueIndex_.emplace(FoldName(name), key.values_.size());
    key.values_.push_back(RegValue{std::string(name), type, std::move(data)});
    HiveLine line{ValueText(key.values_.back()) + newline_, &key, false, FoldName(name), {}};
    // Goes behind the key's last known line, so new values stay in its section and in the order
    // they were set.
    key.lastLine_ = InsertAfter(key.lastLine_, std::move(line));
    key.valueLines_.push_back(key.lastLine_);
    return true;
}

// Searches from the end for the last line tied to the key. Comments and unread lines carry no key
// and are passed over; if no line is left, placed_ stays false.
void Hive::RefreshLastLine(RegKey& key) {
    key.placed_ = false;
    for (auto it = lines_.end(); it != lines_.begin();) {
        --it;
        if (it->key == &key) {
            key.placed_ = true;
            key.lastLine_ = it;
            return;
        }
    }
}

bool Hive::DeleteValue(RegKey& key, std::string_view name) {
    if (std::size_t i = key.IndexOf(name); i != RegKey::kNoValue) {
        key.values_.erase(key.values_.begin() + static_cast<std::ptrdiff_t>(i));
        key.valueLines_.erase(key.valueLines_.begin() + static_cast<std::ptrdiff_t>(i));
        // Values behind the deleted one move down by one: with index 1 of three gone, the third is
        // now at 1. All positions are therefore entered anew.
        key.valueIndex_.clear();
        for (std::size_t k = 0; k < key.values_.size(); ++k)
            key.valueIndex_.emplace(FoldName(key.values_[k].name), k);
        // Every line that set it goes: an earlier one would otherwise come back.
        std::string folded = FoldName(name);
        for (auto it = lines_.begin(); it != lines_.end();) {
            if (it->key == &key && !it->section && it->valueName == folded) {
                it = lines_.erase(it);
            } else {
                ++it;
            }
        }
        // lastLine_ may have pointed at a line just erased, so it must be set again before
        // anything is inserted after it.
        RefreshLastLine(key);
        // The key itself stays in the file.
        if (!key.placed_ && key.parent_ != nullptr) AppendHeader(key);
        return true;
    }
    return false;
}

// A path that is not in the hive gives false as well.
bool Hive::HasSubkeys(std::string_view path) const {
    const RegKey* key = Find(path);
    return key != nullptr && !key->children_.empty();
}

// Refuses the root, a missing key and a key with children, as their parent pointers and lines
// would be left behind.
bool Hive::Erase(std::string_view path) {
    RegKey* key = Find(path);
    if (key == nullptr || key->parent_ == nullptr || !key->children_.empty()) return false;
    // Each of its sections goes whole, up to the next section of any kind.
    bool inSection = false;
    for (auto it = lines_.begin(); it != lines_.end();) {
        // A header for another root has no key but still counts as a section, so it ends the
        // deletion. Comments within the key's own sections go with them.
        if (it->section) inSection = it->key == key;
        if (inSection || it->key == key) {
            it = lines_.erase(it);
        } else {
            ++it;
        }
    }
    // Fetched first, because the erase below destroys the key. If Software\A\B had the only header
    // and is erased, Software\A gets one of its own, which goes on implying Software.
    RegKey* parent = key->parent_;
    parent->children_.erase(FoldName(key->name_));
    // A parent that was only implied by this key stays, as it was.
    // (One with other subkeys is still implied by them.)
    if (parent->parent_ != nullptr && !parent->placed_ && parent->children_.empty())
        AppendHeader(*parent);
    return true;
}

// Visits the root first and each key before its children. It keeps its own stack instead of
// recursing, and pushes the children in reverse so that they come off in the order of children_.
void Hive::ForEachKey(const std::function<void(const RegKey&)>& visit) const {
    std::vector<const RegKey*> pending{root_.get()};
    while (!pending.empty()) {
        const RegKey* key = pending.back();
        pending.pop_back();
        visit(*key);
        for (auto it = key->children_.rbegin(); it != key->children_.rend(); ++it)
            pending.push_back(it->second.get());
    }
}

// Joins the lines as they stand, so a non-empty text that was parsed and not changed comes back
// byte for byte.
std::string Hive::Text() const {
    std::size_t size = 0;
    for (const HiveLine& line : lines_) size += line.text.size();
    std::string text;
    text.reserve(size);
    for (const HiveLine& line : lines_) text.append(line.text);
    return text;
}

// ---- Parsing ----------------------------------------------------------------------------

class HiveReader {
  public:
    // text_ is only a view: the text must stay alive until Read() has returned. The hive itself
    // keeps copies.
    HiveReader(std::string_view text, const std::string& rootName)
        : text_(text), hive_(rootName, Hive::Unplaced{}), foldedRoot_(FoldName(rootName)) {}

    Hive Read() {
        // The mark is skipped for reading but remains in the first line's stored text, so it is
        // written back.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") bom_ = 3;
        while (pos_ < text_.size()) {
            std::size_t start = pos_;
            std::string_view content = NextLine();
            // content begins at offset 0 here, so its size is the offset of the line end. Without
            // any line end the hive keeps its default one.
            if (start == 0) {
                // New lines end as the file's first line does.
                std::string_view end = text_.substr(content.size(), pos_ - content.size());
                if (!end.empty()) hive_.newline_ = std::string(end);
                content.remove_prefix(bom_);
            }
            ReadLine(start, content);
        }
        // Happens for an empty text; without a line AppendHeader would have nothing to insert
        // after.
        if (hive_.lines_.empty())
            hive_.lines_.push_back(HiveLine{"REGEDIT4" + hive_.newline_, nullptr, false, {}, {}});
        // Leaves hive_ moved from, so a reader serves for one Read(). Pointers to the root stay
        // good, as it is held by pointer and does not move itself.
        return std::move(hive_);
    }

  private:
    // The next physical line without its end (CR LF, LF or a lone CR); pos_ moves past it.
    std::string_view NextLine() {
        std::size_t end = text_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view content = text_.substr(pos_, end - pos_);
        pos_ = end;
        if (pos_ < text_.size()) {
            // CR LF counts as one end; taken as two it would produce an extra empty line.
            bool crlf = text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n';
            pos_ += crlf ? 2 : 1;
        }
        return content;
    }

    // Stores the raw text from start up to pos_. When wrapped lines have been read, one HiveLine
    // thus holds them all, and it must be called after the last of them was taken.
    void Add(std::size_t start, HiveLine line) {
        line.text.assign(text_.substr(start, pos_ - start));
        hive_.lines_.push_back(std::move(line));
    }

    void ReadLine(std::size_t start, std::string_view content) {
        std::string_view line = TrimLeft(TrimRight(content));
        if (!line.empty() && line.front() == '[') {
            // A header that is not ours sets section_ to null, so the values below it are kept as
            // text and not given to the key before.
            section_ = Header(line);
            HiveLine header{{}, section_, true, {}, {}};
            Add(start, std::move(header));
            // Must come after Add, because Place takes the list's last line as the key's.
            if (section_ != nullptr) Place(*section_);
            return;
        }
        std::string name;
        std::string_view data;
        if (!SplitValueLine(line, &name, &data)) {
            Add(start, HiveLine{});
            return;
        }
        // Only hex data wraps: a backslash ends any other line as an ordinary character.
        std::string joined;
        // With a ';' in the data the final backslash belongs to a comment and does not continue
        // the line.
        if (IsHexData(data) && data.back() == '\\' && data.find(';') == std::string_view::npos) {
            joined.assign(data.substr(0, data.size() - 1));
            while (pos_ < text_.size()) {
                std::size_t next = pos_;
                std::string_view more = TrimLeft(TrimRight(NextLine()));
                // A header or a value line is never wrapped data.
                if (!more.empty() &&
                    (more.front() == '[' || more.front() == '"' || more.front() == '@')) {
                    // Goes back, so that this line is read on its own in the next turn.
                    pos_ = next;
                    break;
                }
                bool again = !more.empty() && more.back() == '\\';
                // "hex:01,\" followed by "  02,03" is joined to "hex:01,02,03".
                joined.append(again ? more.substr(0, more.size() - 1) : more);
                if (!again) break;
            }
            data = joined;
        }
        DWORD type = 0;
        std::string bytes, suffix;
        // Tested in this order, so values outside a known section are not parsed at all. The raw
        // text, wrapped lines included, is kept either way.
        if (section_ == nullptr || !ParseData(data, &type, &bytes, &suffix)) {
            Add(start, HiveLine{});
            return;
        }
        // The folded name lets DeleteValue find every line that set the value. It is made here
        // because name is moved away further down.
        Add(start, HiveLine{{}, section_, false, FoldName(name), suffix});
        auto at = std::prev(hive_.lines_.end());
        RegKey& key = *section_;
        Place(key);
        // For a repeated name the last line wins: the first entry keeps its place and spelling but
        // takes the new data and points to the new line. The older line stays in the file.
        auto [found, isNew] = key.valueIndex_.try_emplace(at->valueName, key.values_.size());
        if (!isNew) {
            key.values_[found->second].type = type;
            key.values_[found->second].data = std::move(bytes);
            key.valueLines_[found->second] = at;
            return;
        }
        key.values_.push_back(RegValue{std::move(name), type, std::move(bytes)});
        key.valueLines_.push_back(at);
    }

    // The key a header names, or null for one that is not ours to read.
    RegKey* Header(std::string_view line) {
        // The last bracket closes the header, so a key name may contain one; what follows it is
        // ignored.
        std::size_t close = line.rfind(']');
        if (close == std::string_view::npos) return nullptr;
        std::string_view name = line.substr(1, close - 1);
        if (!StartsWithFolded(name, foldedRoot_)) return nullptr;
        std::string_view sub = name.substr(foldedRoot_.size());
        if (sub.empty()) return hive_.root_.get();
        // Without this test a longer name that merely begins with the root's would be taken for a
        // key of this hive.
        if (sub.front() != '\\') return nullptr;
        sub.remove_prefix(1);
        if (!sub.empty() && sub.back() == '\\') sub.remove_suffix(1);  // as a person reads it
        if (sub.empty()) return hive_.root_.get();
        if (!IsValidKeyPath(sub)) return nullptr;
        // Only the tree grows here; the header's line is added by ReadLine.
        return &hive_.EnsureNode(sub, nullptr);
    }

    // To be called right after the key's line was added, while that line is still the last.
    void Place(RegKey& key) {
        key.placed_ = true;
        key.lastLine_ = std::prev(hive_.lines_.end());
    }

    std::string_view text_;
    Hive hive_;
    std::string foldedRoot_;
    std::size_t pos_ = 0;
    std::size_t bom_ = 0;
    // Null before the first header and in sections that are not read; otherwise the key to which
    // value lines belong.
    RegKey* section_ = nullptr;
};

// Does not check the signature; IsHiveText is the test for that. Lines it cannot read are kept and
// cause no failure.
Hive ParseHive(std::string_view text, const std::string& rootName) {
    return HiveReader(text, rootName).Read();
}

}  // namespace pg::registry
