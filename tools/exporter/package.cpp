/*
 * Reads an Office Open XML package with libzip and libxml2 and writes a copy with new worksheets
 * added. The constructor checks the content types, the package relationships, the workbook part
 * with exactly one sheet list, and its relationships part when one exists; it keeps them parsed in
 * Parts. writeWith edits copies of those three parts, names new parts and relationship ids that do
 * not clash, and copies the file whole. It then replaces or adds only the edited and new parts.
 * worksheetXml builds each sheet part's text directly, without a DOM.
 */
#include "package.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <new>

#include "file_replace.h"
#include "kx/text.h"
#include "workbook.h"
#include "zip_system_error.h"

namespace kx::exporter {

namespace {

namespace fs = std::filesystem;

// The most a part that is parsed (the content types, the relationships, the
// workbook part) may inflate to: a workbook's own parts of that kind are a
// small part of it; a part beyond this is refused rather than read.
constexpr zip_uint64_t kParsedPartBytes = 16ull * 1024 * 1024;

// The part names and namespace URIs below are compared exactly with what the parsed parts hold.
const char* const kContentTypes = "[Content_Types].xml";
const char* const kPackageRelationships = "_rels/.rels";
const char* const kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
const char* const kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kDocumentRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const char* const kWorksheetRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
const char* const kWorksheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// An attribute that is absent and one that is empty both give an empty string, so callers cannot
// tell them apart.
std::string attribute(xmlNode* node, const char* name, const char* ns = nullptr) {
  xmlChar* value = ns ? xmlGetNsProp(node, x(name), x(ns)) : xmlGetNoNsProp(node, x(name));
  if (!value) return {};
  std::string out(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return out;
}

// Elements are matched by namespace URI, not by prefix, so any prefix a package uses is accepted.
// A null node, such as the root of a failed parse, never matches.
bool named(const xmlNode* node, const char* name, const char* ns) {
  return node && node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0 && node->ns && node->ns->href &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0;
}

// Only direct children are searched; a null parent gives an empty list.
std::vector<xmlNode*> children(xmlNode* parent, const char* name, const char* ns) {
  std::vector<xmlNode*> out;
  for (xmlNode* child = parent ? parent->children : nullptr; child; child = child->next)
    if (named(child, name, ns)) out.push_back(child);
  return out;
}

struct XmlDoc {
  xmlDocPtr doc = nullptr;
  XmlDoc() = default;
  explicit XmlDoc(xmlDocPtr d) : doc(d) {}
  XmlDoc(XmlDoc&& other) noexcept : doc(other.doc) { other.doc = nullptr; }
  // Swapping hands the old document to the moved-from object, whose destructor frees it.
  XmlDoc& operator=(XmlDoc&& other) noexcept {
    std::swap(doc, other.doc);
    return *this;
  }
  ~XmlDoc() {
    if (doc) xmlFreeDoc(doc);
  }
  xmlNode* root() const { return doc ? xmlDocGetRootElement(doc) : nullptr; }
};

std::string zipError(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// A part's name within the package: without a leading "/", with "." and ".."
// steps resolved against the folder of the part that names it.
std::string partName(const std::string& sourceFolder, const std::string& target) {
  // For example, folder "xl" and target "worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml",
  // and target "/xl/workbook.xml" gives "xl/workbook.xml". An empty target with an empty folder
  // gives "", which the constructor takes as no workbook part.
  fs::path path = target.rfind('/', 0) == 0 ? fs::path(target.substr(1)) : fs::path(sourceFolder) / target;
  return path.lexically_normal().generic_string();
}

std::string folderOf(const std::string& part) {
  // "xl/workbook.xml" gives "xl"; a name without "/" gives "".
  const auto slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

// The relationships part of a part: "<folder>/_rels/<name>.rels".
std::string relationshipsOf(const std::string& part) {
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; "workbook.xml" gives
  // "_rels/workbook.xml.rels".
  const std::string folder = folderOf(part);
  return (folder.empty() ? "" : folder + "/") + "_rels/" +
         part.substr(folder.empty() ? 0 : folder.size() + 1) + ".rels";
}

std::string columnLetters(std::size_t column) {
  std::string letters;
  // Converts a zero-based index to letters without a zero digit. For 26: column becomes 27 and
  // gives 'A', then 1 gives 'A', so the result is "AA". Index 0 gives "A" and 701 gives "ZZ".
  for (++column; column > 0; column = (column - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
  return letters;
}

void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // A bare carriage return would be turned into a line feed by XML line-end handling when the
      // part is read; the character reference keeps it.
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

void appendText(std::string& out, const std::string& cell, std::string_view text) {
  out += "<c r=\"" + cell + "\" t=\"inlineStr\"><is><t";
  // Leading or trailing spaces and tabs would otherwise be open to trimming by a reader, so
  // xml:space="preserve" is added only then.
  if (!text.empty() && (kx::text::kSpacesAndTabs.find(text.front()) != std::string_view::npos ||
                        kx::text::kSpacesAndTabs.find(text.back()) != std::string_view::npos))
    out += " xml:space=\"preserve\"";
  out += '>';
  appendEscaped(out, text);
  out += "</t></is></c>";
}

std::string serialized(const XmlDoc& doc) {
  xmlChar* text = nullptr;
  int size = 0;
  // The output carries an XML declaration naming UTF-8; libxml2 allocates the buffer, which is
  // freed once it has been copied.
  xmlDocDumpMemoryEnc(doc.doc, &text, &size, "UTF-8");
  std::string out(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
  xmlFree(text);
  return out;
}

}  // namespace

std::string worksheetXml(const Sheet& sheet) {
  // The dimension spans the header row plus one row per record. Three columns and ten rows give
  // "A1:C11"; no columns give "A1:A<rows+1>".
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet xmlns=\"" +
                    std::string(kMainNs) + "\"><dimension ref=\"A1:" +
                    columnLetters(sheet.columns.empty() ? 0 : sheet.columns.size() - 1) +
                    std::to_string(sheet.rows.size() + 1) + "\"/><sheetData><row r=\"1\">";
  for (std::size_t c = 0; c < sheet.columns.size(); ++c)
    appendText(out, columnLetters(c) + "1", sheet.columns[c].name);
  out += "</row>";
  std::vector<std::string> letters;
  // The letters are worked out once per column rather than once per cell.
  for (std::size_t c = 0; c < sheet.columns.size(); ++c) letters.push_back(columnLetters(c));
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    const std::string row = std::to_string(r + 2);
    out += "<row r=\"" + row + "\">";
    // Cells beyond the column count are dropped, and empty texts write no cell at all.
    for (std::size_t c = 0; c < sheet.rows[r].size() && c < sheet.columns.size(); ++c) {
      const std::string& text = sheet.rows[r][c];
      if (text.empty()) continue;
      double value = 0;
      if (cellNumber(sheet.columns[c], text, value)) {
        char number[32];
        // std::to_chars without a format writes the shortest text that reads back as the same
        // double.
        const auto end = std::to_chars(number, number + sizeof number, value).ptr;
        out += "<c r=\"" + letters[c] + row + "\"><v>" + std::string(number, end) + "</v></c>";
      } else {
        appendText(out, letters[c] + row, text);
      }
    }
    out += "</row>";
  }
  return out + "</sheetData></worksheet>";
}

struct WorkbookPackage::Parts {
  zip_t* archive = nullptr;
  // Names are kept as libzip stores them; has() compares them without regard to case.
  std::vector<std::string> entries;  // every part's name, as stored
  XmlDoc contentTypes;
  std::string workbookPart;
  XmlDoc workbook;
  std::string workbookRelationshipsPart;
  XmlDoc workbookRelationships;  // null when the package has none
  std::vector<std::string> sheetNames;

  ~Parts() {
    if (archive) zip_discard(archive);
  }

  bool has(const std::string& name) const {
    return std::any_of(entries.begin(), entries.end(),
                       [&name](const std::string& e) { return kx::text::equalsNoCase(e, name); });
  }

  // A part's bytes, read whole (a part that is parsed: at most
  // kParsedPartBytes, whatever its entry says); throws when it is missing,
  // larger or cannot be read.
  std::string read(const std::string& name) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // ZIP_FL_NOCASE finds a part whose stored name differs only in case, in line with has().
    if (zip_stat(archive, name.c_str(), ZIP_FL_NOCASE, &stat) != 0)
      throw PackageError("it has no part " + name);
    const auto tooLarge = [&name] {
      return PackageError("its part " + name + " inflates to more than " + std::to_string(kParsedPartBytes) +
                          " bytes, more than this program reads of a part it must parse");
    };
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > kParsedPartBytes) throw tooLarge();
    zip_file_t* file = zip_fopen_index(archive, stat.index, 0);
    if (!file) throw PackageError("its part " + name + " cannot be read: " + zip_strerror(archive));
    std::string data;
    // The stated size only reserves memory, and only after it has passed the limit check above.
    if (stat.valid & ZIP_STAT_SIZE) data.reserve(static_cast<std::size_t>(stat.size));
    char buffer[65536];
    for (;;) {
      const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
      if (got < 0) {
        const std::string reason = zip_file_strerror(file);
        zip_fclose(file);
        throw PackageError("its part " + name + " cannot be read: " + reason);
      }
      if (got == 0) break;
      // The running total catches a part that inflates beyond what its entry states.
      if (data.size() + static_cast<std::size_t>(got) > kParsedPartBytes) {
        zip_fclose(file);
        throw tooLarge();
      }
      data.append(buffer, static_cast<std::size_t>(got));
    }
    zip_fclose(file);
    return data;
  }

  XmlDoc parse(const std::string& name) const {
    const std::string data = read(name);
    // Resetting first means the error examined below is this parse's own. NONET keeps the parser
    // off the network, and NOERROR and NOWARNING keep it from printing.
    xmlResetLastError();
    XmlDoc doc(xmlReadMemory(data.data(), static_cast<int>(data.size()), name.c_str(), nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc.root()) {
      const xmlError* error = xmlGetLastError();
      // Out of memory is rethrown as std::bad_alloc rather than reported as malformed XML.
      if (error && error->code == XML_ERR_NO_MEMORY) throw std::bad_alloc();
      throw PackageError("its part " + name + " is not well-formed XML");
    }
    return doc;
  }
};

WorkbookPackage::WorkbookPackage(const std::string& path) : m_path(path), m_parts(std::make_unique<Parts>()) {
  Parts& p = *m_parts;
  int error = 0;
  // ZIP_CHECKCONS has libzip check the archive's consistency on open, so a damaged archive is
  // refused here.
  p.archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!p.archive) throw PackageError("it is not a zip package: " + zipError(error));
  const zip_int64_t count = zip_get_num_entries(p.archive, 0);
  for (zip_int64_t i = 0; i < count; ++i)
    if (const char* name = zip_get_name(p.archive, static_cast<zip_uint64_t>(i), 0))
      p.entries.emplace_back(name);

  // The parts are checked in order: content types, package relationships, workbook part, sheet
  // list, then workbook relationships. The first failure throws.
  p.contentTypes = p.parse(kContentTypes);
  if (!named(p.contentTypes.root(), "Types", kContentTypesNs))
    throw PackageError(std::string("its part ") + kContentTypes + " holds no content types");
  const XmlDoc relationships = p.parse(kPackageRelationships);
  // External targets are skipped. When several officeDocument relationships remain, the last one
  // wins.
  for (xmlNode* r : children(relationships.root(), "Relationship", kRelationshipsNs))
    if (attribute(r, "Type") == kOfficeDocument && attribute(r, "TargetMode") != "External")
      p.workbookPart = partName("", attribute(r, "Target"));
  if (p.workbookPart.empty())
    throw PackageError(
        "it names no workbook part (it may be a Strict Open XML package, which is not added to)");
  p.workbook = p.parse(p.workbookPart);
  if (!named(p.workbook.root(), "workbook", kMainNs))
    throw PackageError("its part " + p.workbookPart + " is no workbook of the transitional Office Open XML");
  const auto sheets = children(p.workbook.root(), "sheets", kMainNs);
  // Exactly one sheet list is required; writeWith relies on this when it takes front() of the
  // copy's list.
  if (sheets.size() != 1)
    throw PackageError("its workbook part " + p.workbookPart + " has no list of sheets");
  for (xmlNode* sheet : children(sheets.front(), "sheet", kMainNs))
    p.sheetNames.push_back(attribute(sheet, "name"));
  p.workbookRelationshipsPart = relationshipsOf(p.workbookPart);
  // The workbook's relationships part is optional. When it is absent, workbookRelationships stays
  // null and writeWith builds a new one.
  if (p.has(p.workbookRelationshipsPart)) {
    p.workbookRelationships = p.parse(p.workbookRelationshipsPart);
    if (!named(p.workbookRelationships.root(), "Relationships", kRelationshipsNs))
      throw PackageError("its part " + p.workbookRelationshipsPart + " holds no relationships");
  }
}

WorkbookPackage::~WorkbookPackage() = default;

const std::vector<std::string>& WorkbookPackage::sheetNames() const { return m_parts->sheetNames; }

std::string WorkbookPackage::writeWith(const std::string& to, const std::vector<Sheet>& sheets) const {
  const Parts& p = *m_parts;
  // The three parts that name the new sheets, edited in copies.
  XmlDoc contentTypes(xmlCopyDoc(p.contentTypes.doc, 1));
  XmlDoc workbook(xmlCopyDoc(p.workbook.doc, 1));
  XmlDoc relationships(p.workbookRelationships.doc ? xmlCopyDoc(p.workbookRelationships.doc, 1)
                                                   : xmlNewDoc(x("1.0")));
  if (!p.workbookRelationships.doc) {
    xmlNode* root = xmlNewNode(nullptr, x("Relationships"));
    xmlDocSetRootElement(relationships.doc, root);
    // The new root's namespace has no prefix, so new Relationship children take the default
    // namespace.
    xmlSetNs(root, xmlNewNs(root, x(kRelationshipsNs), nullptr));
  }
  xmlNode* sheetList = children(workbook.root(), "sheets", kMainNs).front();

  // Existing ids are gathered so that new ones never repeat them; they are compared
  // case-sensitively.
  std::vector<std::string> ids;
  for (xmlNode* r : children(relationships.root(), "Relationship", kRelationshipsNs))
    ids.push_back(attribute(r, "Id"));
  unsigned long sheetId = 0;
  for (xmlNode* sheet : children(sheetList, "sheet", kMainNs)) {
    unsigned long id = 0;
    const std::string text = attribute(sheet, "sheetId");
    // A sheetId that does not parse leaves id at 0. With sheetIds 1 and 3, the new sheets get 4, 5
    // and so on.
    std::from_chars(text.data(), text.data() + text.size(), id);
    sheetId = std::max(sheetId, id);
  }
  std::vector<std::string> partNames;
  for (xmlNode* o : children(contentTypes.root(), "Override", kContentTypesNs))
    partNames.push_back(partName("", attribute(o, "PartName")));
  // A name is taken when the archive holds it or an Override names it, compared without regard to
  // case.
  auto taken = [&](const std::string& part) {
    return p.has(part) || std::any_of(partNames.begin(), partNames.end(), [&part](const std::string& n) {
             return kx::text::equalsNoCase(n, part);
           });
  };

  const std::string folder = folderOf(p.workbookPart);
  std::deque<std::string> data;  // the new parts' bytes, kept until the archive is written
  std::vector<std::pair<std::string, const std::string*>> added;
  std::size_t partNumber = 1;
  std::size_t idNumber = 1;
  for (const Sheet& sheet : sheets) {
    std::string part;
    do {
      part =
          (folder.empty() ? "" : folder + "/") + "worksheets/sheet" + std::to_string(partNumber++) + ".xml";
    } while (taken(part));
    // Recording the name stops a later sheet in this call from choosing it.
    partNames.push_back(part);
    std::string id;
    do {
      // With rId1 to rId3 in use, the first new id is rId4.
      id = "rId" + std::to_string(idNumber++);
    } while (std::find(ids.begin(), ids.end(), id) != ids.end());
    ids.push_back(id);

    xmlNode* type = xmlNewChild(contentTypes.root(), contentTypes.root()->ns, x("Override"), nullptr);
    xmlNewProp(type, x("PartName"), x(("/" + part).c_str()));
    xmlNewProp(type, x("ContentType"), x(kWorksheetType));

    xmlNode* relationship =
        xmlNewChild(relationships.root(), relationships.root()->ns, x("Relationship"), nullptr);
    xmlNewProp(relationship, x("Id"), x(id.c_str()));
    xmlNewProp(relationship, x("Type"), x(kWorksheetRelationship));
    xmlNewProp(relationship, x("Target"),
               x(("/" + part).substr(folder.empty() ? 1 : folder.size() + 2).c_str()));

    xmlNode* entry = xmlNewChild(sheetList, sheetList->ns, x("sheet"), nullptr);
    xmlNewProp(entry, x("name"), x(sheet.name.c_str()));
    xmlNewProp(entry, x("sheetId"), x(std::to_string(++sheetId).c_str()));
    // An in-scope prefix for the relationships namespace is reused. Otherwise "r", then "r1", "r2"
    // and so on are tried until one is free, and it is declared on the new sheet element.
    xmlNs* ns = xmlSearchNsByHref(workbook.doc, entry, x(kDocumentRelationshipsNs));
    for (int n = 0; !ns; ++n) {
      const std::string prefix = n ? "r" + std::to_string(n) : "r";
      if (!xmlSearchNs(workbook.doc, entry, x(prefix.c_str())))
        ns = xmlNewNs(entry, x(kDocumentRelationshipsNs), x(prefix.c_str()));
    }
    xmlNewNsProp(entry, ns, x("id"), x(id.c_str()));

    // A deque keeps earlier elements in place when more are pushed, so the pointers in added stay
    // valid until the archive is closed.
    data.push_back(worksheetXml(sheet));
    added.emplace_back(part, &data.back());
  }
  // The three edited parts go after the sheets; they replace their entries, or are added when none
  // exists.
  data.push_back(serialized(contentTypes));
  added.emplace_back(kContentTypes, &data.back());
  data.push_back(serialized(workbook));
  added.emplace_back(p.workbookPart, &data.back());
  data.push_back(serialized(relationships));
  added.emplace_back(p.workbookRelationshipsPart, &data.back());

  // The package is copied whole and the copy changed: libzip writes every
  // part it was not given anew as it found it. The copy is a file made
  // anew, never one a link at its name points to.
  if (const std::string error = copyIntoOwnFile(m_path, to); !error.empty()) return error;
  int error = 0;
  // The archive is opened without ZIP_CREATE, so it must be the copy just made.
  zip_t* archive = zip_open(to.c_str(), 0, &error);
  if (!archive) return "cannot open " + to + ": " + zipError(error);
  for (const auto& [name, bytes] : added) {
    // Passing 0 tells libzip not to free the buffer. The bytes in data must therefore outlive
    // zip_close, which reads them.
    zip_source_t* source = zip_source_buffer(archive, bytes->data(), bytes->size(), 0);
    // Locating without regard to case replaces a part stored under other letter case instead of
    // adding a second entry.
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
    const bool ok =
        source && (index >= 0 ? zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0) == 0
                              : zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) >= 0);
    if (!ok) {
      const std::string reason = zip_strerror(archive);
      // The source is freed only when replace or add did not take it.
      if (source) zip_source_free(source);
      zip_discard(archive);
      return "cannot add the part " + name + " to " + to + ": " + reason;
    }
  }
  if (zip_close(archive) != 0) {
    const std::string reason = zip_strerror(archive);
    // The system error is read before zip_discard, and errno is set after it, so no later call
    // changes what the caller reads.
    const int system = zipSystemError(archive);
    zip_discard(archive);
    errno = system;
    return "cannot write " + to + ": " + reason;
  }
  return {};
}

}  // namespace kx::exporter
