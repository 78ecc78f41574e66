/*
 * Checks which meshes, materials and images the loaders accept and what they report when they
 * refuse. The mesh and material tests write small JSON files into a scratch content root, load
 * them by path without the extension through Assets::Load, then look at the parsed fields or at
 * the error text. The image tests skip the folder and hand byte arrays straight to Texture::Decode
 * or Texture::Create.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/content/Assets.h"
#include "platform/content/ContentPaths.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"
#include "support/EngineFixture.h"

namespace {
// Points the content root at a scratch folder for one test and puts it back afterwards.
class ScratchContent {
public:
    // The old root is saved before SetRoot replaces it. The cache is cleared after the switch, so
    // an asset loaded earlier under the same path cannot stand in for a file written here.
    ScratchContent() : previous(ContentPaths::Root()) {
        dir = std::filesystem::path(testing::TempDir()) / "render_assets";
        std::filesystem::create_directories(dir / "Meshes");
        ContentPaths::SetRoot(dir.string());
        Assets::ClearCache();
    }
    // Runs also when an ASSERT leaves the test early, so later tests get their own root back. The
    // files stay on disk under one fixed folder name, and a later Write to the same path replaces
    // the old content.
    ~ScratchContent() {
        ContentPaths::SetRoot(previous);
        Assets::ClearCache();
    }
    // Only the root and Meshes folders are created, so rel has to lie in one of them. The
    // temporary stream closes at the end of the statement, which puts the whole text on disk
    // before the next load.
    void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel, std::ios::binary) << text; }

private:
    std::string previous;
    std::filesystem::path dir;
};
}  // namespace

class RenderAssetTest : public EngineTest {};

TEST_F(RenderAssetTest, MeshFilesLoadAndMalformedOnesAreRefusedWithTheReason) {
    ScratchContent content;
    content.Write("Meshes/Tri.json", R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]], "indices": [0,1,2]})");
    content.Write("Meshes/BadIndex.json", R"({"vertices": [[0,0,0]], "indices": [0,1,2]})");
    content.Write("Meshes/BadVertex.json", R"({"vertices": [[0,0]], "indices": []})");
    content.Write("Meshes/NotJson.json", "{{{");
    content.Write("Meshes/Skinned.json", R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]], "indices": [0,1,2], "boneIndices": [0,2,1]})");
    content.Write("Meshes/BadBones.json", R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]], "indices": [0,1,2], "boneIndices": [0,1]})");
    // A bone index is stored in a uint8_t, so 300 has to be refused; narrowed silently it would
    // become 44.
    content.Write("Meshes/HugeBone.json", R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]], "indices": [0,1,2], "boneIndices": [0,1,300]})");
    content.Write("Meshes/Painted.json",
                  R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]], "indices": [0,1,2], "colors": [[1,0,0,1],[0,1,0,1],[0,0,1,0.5]]})");
    content.Write("Meshes/FewColours.json", R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]], "indices": [0,1,2], "colors": [[1,0,0,1]]})");
    // Three colours for three vertices, so the count is right and only the missing fourth channel
    // can cause the refusal.
    content.Write("Meshes/ThreeChannels.json",
                  R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]], "indices": [0,1,2], "colors": [[1,0,0],[0,1,0],[0,0,1]]})");
    std::string error;
    auto tri = Assets::Load<Mesh>("Meshes/Tri", &error);
    ASSERT_TRUE(tri) << error;
    // The file lists no normals, so one per vertex is computed on load. The first edge (0,1,0)
    // crossed with the second (1,0,0) gives (0,0,-1).
    EXPECT_EQ(tri->normals.size(), 3u);
    EXPECT_NEAR(tri->normals[0].z, -1, 1e-5f);  // clockwise seen from -z faces -z
    // This test writes no such file into the scratch root; the box comes from the loader itself.
    EXPECT_TRUE(Assets::Load<Mesh>("Primitives/Cube")->isBox);
    auto skinned = Assets::Load<Mesh>("Meshes/Skinned", &error);
    ASSERT_TRUE(skinned) << error;
    EXPECT_EQ(skinned->boneIndices, (std::vector<uint8_t>{0, 2, 1})) << "each vertex follows its own bone";
    auto painted = Assets::Load<Mesh>("Meshes/Painted", &error);
    ASSERT_TRUE(painted) << error;
    EXPECT_EQ(painted->colors, (std::vector<Color>{Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 0.5f)}));
    EXPECT_TRUE(tri->colors.empty());
    struct Case {
        const char* path;
        const char* reason;
    } cases[] = {{"Meshes/BadIndex", "index out of range"},
                 {"Meshes/BadVertex", "malformed"},
                 {"Meshes/NotJson", "not valid JSON"},
                 {"Meshes/BadBones", "bone indices do not match"},
                 {"Meshes/HugeBone", "malformed"},
                 {"Meshes/FewColours", "colours do not match"},
                 {"Meshes/ThreeChannels", "malformed"},
                 {"Meshes/Missing", "not found"}};
    // The error string is reused across the cases. Neighbouring cases expect different reasons, so
    // a message left over from the previous one does not pass for the current one.
    for (const Case& c : cases) {
        EXPECT_FALSE(Assets::Load<Mesh>(c.path, &error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(RenderAssetTest, MaterialFilesNameTheirFaults) {
    ScratchContent content;
    content.Write("Glass.json", R"({"color": "#80C0FF80", "renderMode": "Transparent", "lit": false})");
    content.Write("BadColour.json", R"({"color": "blue"})");
    content.Write("BadMode.json", R"({"renderMode": "Glowing"})");
    // No test here creates this texture, and the material is refused as a whole rather than loaded
    // without it.
    content.Write("BadTexture.json", R"({"texture": "Textures/None"})");
    std::string error;
    auto glass = Assets::Load<Material>("Glass", &error);
    ASSERT_TRUE(glass) << error;
    EXPECT_TRUE(glass->transparent());
    EXPECT_FALSE(glass->lit);
    // The colour ends in 80, which is hexadecimal for 128, so alpha is about 0.502. The tolerance
    // is finer than one 8-bit step of 0.0039.
    EXPECT_NEAR(glass->color.a, 128 / 255.0f, 1e-3f);
    for (const char* bad : {"BadColour", "BadMode", "BadTexture"}) {
        EXPECT_FALSE(Assets::Load<Material>(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

// A 2 x 2 true-colour TGA, uncompressed (type 2) or run-length (type 10): four red pixels.
std::vector<uint8_t> Tga(uint8_t type) {
    // The TGA header is 18 bytes: the image type at byte 2, little-endian width and height from
    // bytes 12 and 14, and bits per pixel at byte 16. Pixels are stored blue, green, red, so 0, 0,
    // 255 is red. Type 2 comes to 18 + 12 = 30 bytes, type 10 to 18 + 4 = 22.
    std::vector<uint8_t> b(18, 0);
    b[2] = type;
    b[12] = 2;
    b[14] = 2;
    b[16] = 24;
    if (type == 2)
        for (int i = 0; i < 4; ++i) b.insert(b.end(), {0, 0, 255});
    else
        b.insert(b.end(), {0x83, 0, 0, 255});  // one run of four
    return b;
}

TEST_F(RenderAssetTest, TgaImagesCutShortAreRefusedAndWholeOnesLoad) {
    for (uint8_t type : {uint8_t{2}, uint8_t{10}}) {
        std::vector<uint8_t> whole = Tga(type);
        std::string error;
        auto t = Texture::Decode(whole, error);
        ASSERT_TRUE(t) << "type " << int(type) << ": " << error;
        EXPECT_EQ(t->GetPixel(1, 1), Color::red);
        // Tries each shorter non-empty length, 1 to 29 bytes for type 2 and 1 to 21 for type 10,
        // so the cut falls inside the header as well as inside the pixel data.
        for (size_t keep = 1; keep < whole.size(); ++keep) {
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
            EXPECT_FALSE(Texture::Decode(cut, error)) << "type " << int(type) << " cut to " << keep << " bytes";
        }
        // With just the last byte gone the header is complete, so the message has to name the
        // missing pixel data.
        std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);
        Texture::Decode(cut, error);
        EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    }
}

TEST_F(RenderAssetTest, ImageBytesThatAreNotAnImageOrAbsurdlyLargeAreRefused) {
    std::string error;
    EXPECT_FALSE(Texture::Decode({}, error));
    EXPECT_FALSE(Texture::Decode({1, 2, 3, 4, 5, 6, 7, 8}, error));
    // A PNG header claiming 100000 x 100000 pixels: refused before any pixel is decoded.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 6, 0, 0, 0, 0, 0, 0, 0};
    // The size fields are big-endian: 0x000186A0 is 65536 + 34464 = 100000. At four bytes a pixel
    // the image would need 40 billion bytes.
    EXPECT_FALSE(Texture::Decode(png, error));
    // A 2 x 2 image takes 16 bytes at four per pixel. Create has no error argument, so the refusal
    // shows as a null result and a logged warning.
    EXPECT_FALSE(Texture::Create(2, 2, std::vector<uint8_t>(3)));
    EXPECT_TRUE(log().Contains("does not fit", LogLevel::Warning));
    auto t = Texture::Solid(Color::red);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetPixel(5, -3), Color::red);  // reads outside clamp to the edge
}
