// The boot image's bill of materials (cdrwflash.spdx.json, SPDX 2.3 JSON)
// against what the image carries: every package of its packages.txt and of
// its licences/ folder, every firmware file of /boot with its SHA-256 and
// kind. For the rehearsal media's tests and the release media's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "qemu/qemu_support.h"

namespace spdxcheck {

namespace fs = std::filesystem;

inline std::string sha256_of(const fs::path &file, const fs::path &work) {
  qemutest::run({"sha256sum", file.string()}, work, {}, work / "sha256.txt");
  return qemutest::read_file(work / "sha256.txt").substr(0, 64);
}

// IMAGE is the image's files, as extracted; KIND "test" or "vendor".
inline void expect_lists_the_image(const fs::path &image, const std::string &kind, const fs::path &work) {
  const nlohmann::json doc = nlohmann::json::parse(qemutest::read_file(image / "cdrwflash.spdx.json"), nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << "cdrwflash.spdx.json is not JSON";
  EXPECT_EQ(doc.value("spdxVersion", ""), "SPDX-2.3");
  EXPECT_EQ(doc.value("dataLicense", ""), "CC0-1.0");
  EXPECT_EQ(doc.value("SPDXID", ""), "SPDXRef-DOCUMENT");
  EXPECT_EQ(doc.value("documentNamespace", "").rfind("https://", 0), 0u);
  EXPECT_FALSE(doc["creationInfo"].value("created", "").empty());
  EXPECT_FALSE(doc["creationInfo"]["creators"].empty());

  // Every element once, and every relationship between elements that exist.
  std::set<std::string> ids = {"SPDXRef-DOCUMENT"};
  std::map<std::string, nlohmann::json> packages;
  for (const auto &p : doc["packages"]) {
    EXPECT_TRUE(ids.insert(p.value("SPDXID", "")).second) << p.dump();
    packages[p.value("name", "")] = p;
    for (const char *field :
         {"versionInfo", "downloadLocation", "licenseDeclared", "licenseConcluded", "copyrightText"})
      EXPECT_FALSE(p.value(field, "").empty()) << field << " in " << p.dump();
  }
  std::map<std::string, nlohmann::json> files;
  for (const auto &f : doc["files"]) {
    EXPECT_TRUE(ids.insert(f.value("SPDXID", "")).second) << f.dump();
    files[f.value("fileName", "")] = f;
  }
  std::set<std::string> contained;
  for (const auto &r : doc["relationships"]) {
    EXPECT_TRUE(ids.count(r.value("spdxElementId", ""))) << r.dump();
    EXPECT_TRUE(ids.count(r.value("relatedSpdxElement", ""))) << r.dump();
    if (r.value("relationshipType", "") == "CONTAINS") contained.insert(r.value("relatedSpdxElement", ""));
  }

  ASSERT_TRUE(packages.count("cdrwflash"));
  EXPECT_EQ(packages["cdrwflash"].value("versionInfo", ""), CDRW_VERSION);
  EXPECT_EQ(packages["cdrwflash"].value("licenseDeclared", ""), "MIT");

  // packages.txt's packages, by name and exact version; the licences folder
  // has no package the bill lacks.
  std::istringstream bundled(qemutest::read_file(image / "packages.txt"));
  int listed = 0;
  for (std::string name, version; bundled >> name >> version; ++listed) {
    ASSERT_TRUE(packages.count(name)) << name << " is on the image but not in the bill of materials";
    const auto &p = packages[name];
    EXPECT_EQ(p.value("versionInfo", ""), version) << name;
    EXPECT_TRUE(contained.count(p.value("SPDXID", ""))) << name;
    const auto &refs = p["externalRefs"];
    ASSERT_FALSE(refs.empty()) << name;
    EXPECT_EQ(refs[0].value("referenceLocator", "").rfind("pkg:deb/debian/" + name + "@", 0), 0u) << name;
  }
  EXPECT_GE(listed, 3) << "packages.txt lists too little";
  EXPECT_EQ(packages.size(), static_cast<size_t>(listed) + 1);
  for (const auto &entry : fs::directory_iterator(image / "licences")) {
    std::string name = entry.path().stem();
    if (name != "GPL-2") {
      EXPECT_TRUE(packages.count(name)) << name << " has a licence on the image but no entry";
    }
  }

  // The firmware files, with their checksums and kind.
  int firmware = 0;
  for (const auto &entry : fs::directory_iterator(image / "boot")) {
    if (entry.path().extension() != ".bin") continue;
    ++firmware;
    const std::string name = "./boot/" + entry.path().filename().string();
    ASSERT_TRUE(files.count(name)) << name << " is not in the bill of materials";
    const auto &f = files[name];
    std::map<std::string, std::string> sums;
    for (const auto &c : f["checksums"]) sums[c.value("algorithm", "")] = c.value("checksumValue", "");
    EXPECT_EQ(sums["SHA256"], sha256_of(entry.path(), work)) << name;
    EXPECT_EQ(sums["SHA1"].size(), 40u) << name;
    EXPECT_EQ(f.value("comment", "").rfind("kind " + kind + " firmware", 0), 0u) << f.dump();
    EXPECT_TRUE(contained.count(f.value("SPDXID", ""))) << name;
  }
  EXPECT_EQ(firmware, 3);
  EXPECT_EQ(files.size(), 3u);
}

}  // namespace spdxcheck
