#include "platform/registry/hive.h"

#include <cstdio>

namespace pg::registry {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    return FoldName(a) == FoldName(b);
}

// ---- Reading ---------------------------------------------------------------------------

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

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

// "xx,xx,..." (the continuation lines already joined).
bool ParseHexBytes(std::string_view text, std::string* out) {
    out->clear();
    text = TrimLeft(TrimRight(text));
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

bool ParseData(std::string_view text, DWORD* type, std::string* data) {
    std::string_view rest;
    if (!text.empty() && text.front() == '"') {
        if (!ParseQuoted(text, data, &rest) || !TrimLeft(TrimRight(rest)).empty()) return false;
        data->push_back('\0');
        *type = 1;  // REG_SZ
        return true;
    }
    if (text.substr(0, 6) == "dword:") {
        std::string_view digits = TrimRight(text.substr(6));
        if (digits.empty() || digits.size() > 8) return false;
        DWORD v = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0) return false;
            v = (v << 4) | static_cast<DWORD>(d);
        }
        data->assign(4, '\0');
        for (int i = 0; i < 4; ++i) (*data)[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        *type = 4;  // REG_DWORD
        return true;
    }
    if (text.substr(0, 4) == "hex:") {
        *type = 3;  // REG_BINARY
        return ParseHexBytes(text.substr(4), data);
    }
    if (text.substr(0, 4) == "hex(") {
        std::size_t close = text.find(')');
        if (close == std::string_view::npos || close == 4 || close > 12) return false;
        DWORD t = 0;
        for (char c : text.substr(4, close - 4)) {
            int d = HexDigit(c);
            if (d < 0) return false;
            t = (t << 4) | static_cast<DWORD>(d);
        }
        if (close + 1 >= text.size() || text[close + 1] != ':') return false;
        *type = t;
        return ParseHexBytes(text.substr(close + 2), data);
    }
    return false;
}

// One "name"=data or @=data line into the key; anything else is skipped.
void ParseValueLine(std::string_view line, RegKey* key) {
    std::string name;
    std::string_view rest;
    if (line.front() == '@') {
        rest = line.substr(1);
    } else if (!ParseQuoted(line, &name, &rest)) {
        return;
    }
    rest = TrimLeft(rest);
    if (rest.empty() || rest.front() != '=') return;
    rest = TrimLeft(rest.substr(1));
    DWORD type = 0;
    std::string data;
    if (ParseData(rest, &type, &data)) key->SetValue(name, type, std::move(data));
}

// ---- Writing ---------------------------------------------------------------------------

void AppendQuoted(std::string* out, std::string_view text) {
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
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

void AppendData(std::string* out, const RegValue& value) {
    const std::string& d = value.data;
    if (value.type == 1 && !d.empty() && d.back() == '\0' &&
        IsPlainText(std::string_view(d).substr(0, d.size() - 1))) {
        AppendQuoted(out, std::string_view(d).substr(0, d.size() - 1));
        return;
    }
    char buf[16];
    if (value.type == 4 && d.size() == 4) {
        DWORD v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[i]);
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v));
        out->append(buf);
        return;
    }
    // Every type, REG_BINARY included, names itself: hex(N):.
    std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(value.type));
    out->append(buf);
    // Long data is wrapped as regedit does: a trailing backslash, the next line indented.
    std::size_t lineStart = out->rfind('\n') + 1;
    for (std::size_t i = 0; i < d.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(d[i]));
        out->append(buf);
        if (i + 1 == d.size()) break;
        out->push_back(',');
        if (out->size() - lineStart > 76) {
            out->append("\\\r\n  ");
            lineStart = out->size() - 2;
        }
    }
}

}  // namespace

bool IsValidKeyPath(std::string_view path) {
    std::size_t component = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            if (!path.empty() && (component == 0 || component > 255)) return false;
            component = 0;
            continue;
        }
        if (static_cast<unsigned char>(path[i]) < 0x20) return false;
        ++component;
    }
    return true;
}

std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

const RegValue* RegKey::FindValue(std::string_view name) const {
    for (const RegValue& v : values)
        if (SameName(v.name, name)) return &v;
    return nullptr;
}

void RegKey::SetValue(std::string_view name, DWORD type, std::string data) {
    for (RegValue& v : values) {
        if (SameName(v.name, name)) {
            v.type = type;
            v.data = std::move(data);
            return;
        }
    }
    values.push_back(RegValue{std::string(name), type, std::move(data)});
}

bool RegKey::DeleteValue(std::string_view name) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (SameName(it->name, name)) {
            values.erase(it);
            return true;
        }
    }
    return false;
}

const RegKey* Hive::Find(std::string_view path) const {
    auto it = keys_.find(FoldName(path));
    return it == keys_.end() ? nullptr : &it->second;
}

RegKey* Hive::Find(std::string_view path) {
    auto it = keys_.find(FoldName(path));
    return it == keys_.end() ? nullptr : &it->second;
}

RegKey& Hive::Ensure(std::string_view path, bool* created) {
    if (created) *created = false;
    RegKey* current = &keys_.at("");
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        std::string folded = FoldName(path.substr(0, end));
        auto it = keys_.find(folded);
        if (it == keys_.end()) {
            RegKey key;
            key.path = current->path.empty()
                           ? std::string(path.substr(start, end - start))
                           : current->path + "\\" + std::string(path.substr(start, end - start));
            it = keys_.emplace(folded, std::move(key)).first;
            if (created) *created = true;
        } else if (created) {
            *created = false;
        }
        current = &it->second;
        start = end + 1;
    }
    return *current;
}

bool Hive::HasSubkeys(std::string_view path) const {
    std::string prefix = FoldName(path);
    if (!prefix.empty()) prefix.push_back('\\');
    auto it = keys_.lower_bound(prefix);
    if (it != keys_.end() && it->first == prefix) ++it;  // the root itself when prefix is ""
    return it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

bool Hive::Erase(std::string_view path) {
    if (path.empty()) return false;
    return keys_.erase(FoldName(path)) == 1;
}

Hive ParseHive(std::string_view text, const std::string& rootName) {
    Hive hive(rootName);
    const std::string foldedRoot = FoldName(rootName);
    RegKey* section = nullptr;
    std::string joined;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = TrimRight(text.substr(pos, eol - pos));
        pos = eol + 1;
        // A line ending in a backslash continues on the next one (long hex data).
        if (!line.empty() && line.back() == '\\' && line.front() != '[') {
            joined.assign(line.substr(0, line.size() - 1));
            while (pos < text.size()) {
                eol = text.find('\n', pos);
                if (eol == std::string_view::npos) eol = text.size();
                std::string_view next = TrimLeft(TrimRight(text.substr(pos, eol - pos)));
                pos = eol + 1;
                bool more = !next.empty() && next.back() == '\\';
                joined.append(more ? next.substr(0, next.size() - 1) : next);
                if (!more) break;
            }
            line = joined;
        }
        line = TrimLeft(line);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            section = nullptr;
            std::size_t close = line.rfind(']');
            if (close == std::string_view::npos) continue;
            std::string_view name = line.substr(1, close - 1);
            std::string folded = FoldName(name);
            if (folded.compare(0, foldedRoot.size(), foldedRoot) != 0) continue;
            std::string_view sub = name.substr(foldedRoot.size());
            if (sub.empty()) {
                section = &hive.Ensure("");
            } else if (sub.front() == '\\' && IsValidKeyPath(sub.substr(1))) {
                section = &hive.Ensure(sub.substr(1));
            }
            continue;
        }
        if (section != nullptr && (line.front() == '"' || line.front() == '@'))
            ParseValueLine(line, section);
    }
    return hive;
}

std::string SerializeHive(const Hive& hive) {
    std::string out = "REGEDIT4\r\n";
    for (const auto& [folded, key] : hive.Keys()) {
        if (folded.empty() && key.values.empty()) continue;
        out.append("\r\n[");
        out.append(hive.RootName());
        if (!key.path.empty()) {
            out.push_back('\\');
            out.append(key.path);
        }
        out.append("]\r\n");
        for (const RegValue& value : key.values) {
            if (value.name.empty()) {
                out.push_back('@');
            } else {
                AppendQuoted(&out, value.name);
            }
            out.push_back('=');
            AppendData(&out, value);
            out.append("\r\n");
        }
    }
    return out;
}

}  // namespace pg::registry
