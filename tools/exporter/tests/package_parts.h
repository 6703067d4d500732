#pragma once
// The parts of a workbook package read back with libzip, and a package built
// by hand part by part: a workbook of another writer than the exporter.
#include <libxml/parser.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace kx::exporttest {

using Parts = std::map<std::string, std::string>;

// Every part of a package and its bytes; empty when it is no zip archive.
inline Parts readParts(const std::filesystem::path& package) {
  Parts parts;
  int error = 0;
  zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY, &error);
  if (!archive) return parts;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    std::string& data = parts[zip_get_name(archive, index, 0)];
    char buffer[8192];
    for (zip_int64_t got; file && (got = zip_fread(file, buffer, sizeof buffer)) > 0;)
      data.append(buffer, static_cast<std::size_t>(got));
    if (file) zip_fclose(file);
  }
  zip_discard(archive);
  return parts;
}

// The names of the worksheets a workbook lists.
inline std::set<std::string> sheetNames(const std::filesystem::path& book) {
  std::set<std::string> names;
  const std::string workbook = readParts(book)["xl/workbook.xml"];
  const std::string open = "<sheet name=\"";
  for (auto at = workbook.find(open); at != std::string::npos; at = workbook.find(open, at + 1)) {
    const auto start = at + open.size();
    names.insert(workbook.substr(start, workbook.find('"', start) - start));
  }
  return names;
}

// Writes a package of the parts, in their order; the parts named in
// `stored` without compression. True when it was written.
inline bool writeParts(const std::filesystem::path& package,
                       const std::vector<std::pair<std::string, std::string>>& parts,
                       const std::vector<std::string>& stored = {}) {
  int error = 0;
  zip_t* archive = zip_open(package.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const auto& [name, data] : parts) {
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
    if (std::find(stored.begin(), stored.end(), name) != stored.end())
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  return zip_close(archive) == 0;
}

// Whether a text is well-formed XML.
inline bool wellFormed(const std::string& text) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "part", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  xmlFreeDoc(doc);
  return true;
}

}  // namespace kx::exporttest
