/*
 * Builds vertices, indices and draw commands for images and text, using a Dear ImGui font atlas
 * and a separate draw list instead of ImGui windows. After Create, each frame runs Begin, the
 * drawing calls and End in that order: Begin makes this painter's context current and resets the
 * list, End copies the list out and closes the ImGui frame. Coordinates are pixels from the top
 * left. A null texture means the font atlas, which serves text and solid shapes alike.
 */
#include "platform/ui/imgui/UiPainter.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <cmath>
#include <fstream>

#include "platform/core/Mathf.h"

struct UiPainter::Impl {
    ImGuiContext* context = nullptr;
    ImFont* font = nullptr;
    std::unique_ptr<ImDrawList> list;
    // The atlas keeps a pointer to these ranges, not a copy, so they must live as long as the
    // font.
    ImVector<ImWchar> ranges;
    int width = 1, height = 1;

    ~Impl() {
        // The list points into the context's shared data. Left to normal member destruction it
        // would go after the context, so it is freed first.
        list.reset();
        if (context) ImGui::DestroyContext(context);
    }
};

std::unique_ptr<UiPainter> UiPainter::Create(const std::string& fontPath, std::string& error) {
    // Checked up front because ImGui asserts when it cannot open a font file; this way the caller
    // gets an error text.
    if (!std::ifstream(fontPath).good()) {
        error = "the font " + fontPath + " is missing";
        return nullptr;
    }
    std::unique_ptr<UiPainter> p(new UiPainter());
    p->impl = std::make_unique<Impl>();
    Impl& m = *p->impl;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    m.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m.context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Lets a list with 16-bit indices go past 65,536 vertices by giving later commands a vertex
    // offset, which End adds back to the indices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(io.Fonts->GetGlyphRangesDefault());
    builder.AddRanges(io.Fonts->GetGlyphRangesCyrillic());
    builder.AddRanges(io.Fonts->GetGlyphRangesChineseSimplifiedCommon());
    builder.AddText("\u221E\u2026\u2013\u2014\u00B7\u5E27");  // infinite ammunition, ellipsis, dashes; a settings label outside the common set
    builder.BuildRanges(&m.ranges);
    ImFontConfig config;
    config.OversampleH = 1;  // thousands of CJK glyphs: keep the atlas at a size phones accept
    config.OversampleV = 1;
    config.PixelSnapH = true;
    m.font = io.Fonts->AddFontFromFileTTF(fontPath.c_str(), 32.0f, &config, m.ranges.Data);
    if (!m.font || !io.Fonts->Build()) {
        error = "the font " + fontPath + " could not be loaded";
        ImGui::SetCurrentContext(previous);
        return nullptr;
    }
    io.Fonts->SetTexID(nullptr);  // no texture: the renderer's font atlas
    // GetDrawListSharedData belongs to the current context, so the list has to be made before the
    // previous context is restored.
    m.list = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
    ImGui::SetCurrentContext(previous);
    return p;
}

UiPainter::~UiPainter() = default;

void UiPainter::FontAtlas(int& width, int& height, std::vector<uint8_t>& alpha) const {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(impl->context);
    unsigned char* pixels = nullptr;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    // The pixels stay owned by the atlas, so they are copied out, one byte each.
    alpha.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    ImGui::SetCurrentContext(previous);
}

void UiPainter::Begin(int width, int height) {
    Impl& m = *impl;
    m.width = std::max(1, width);
    m.height = std::max(1, height);
    ImGui::SetCurrentContext(m.context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(m.width), static_cast<float>(m.height));
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();  // sets up the shared data (white pixel, font) that the draw list relies on
    m.list->_ResetForNewFrame();
    // The reset puts the flags back to their defaults, so this one is set again each frame.
    m.list->Flags |= ImDrawListFlags_AllowVtxOffset;
    m.list->PushClipRect(ImVec2(0, 0), io.DisplaySize);
    m.list->PushTextureID(nullptr);
}

void UiPainter::PushClip(const Rect& r) {
    // The last argument intersects with the clip already in force, so a nested mask can narrow the
    // visible area but not widen it.
    impl->list->PushClipRect(ImVec2(r.xMin(), r.yMin()), ImVec2(r.xMax(), r.yMax()), true);
}

void UiPainter::PopClip() { impl->list->PopClipRect(); }

// Each widget starts a command of its own: the renderer joins commands that share a texture where they do not
// overlap, and a command holding two widgets (a label and the next backdrop) would overlap more.
void UiPainter::NextWidget() {
    ImDrawList& dl = *impl->list;
    if (!dl.CmdBuffer.empty() && dl.CmdBuffer.back().ElemCount > 0) dl.AddDrawCmd();
}

void UiPainter::Image(const Rect& r, uint32_t color, const Texture* sprite, bool filled, int fillMethod, float fill,
                      int fillOrigin, bool clockwise) {
    NextWidget();
    ImDrawList& dl = *impl->list;
    ImTextureID tex = const_cast<Texture*>(sprite);
    // Textures keep their bottom row first: v runs upwards.
    auto uvAt = [&](float x, float y) {
        // The top edge gets v = 1 and the bottom edge v = 0: a quarter of the way down gives 0.75.
        // The lower bound on the size avoids a division by zero for an empty rectangle.
        return ImVec2((x - r.x) / std::max(r.width, 1e-6f), 1 - (y - r.y) / std::max(r.height, 1e-6f));
    };
    if (!filled || fill >= 1) {
        if (sprite) dl.AddImage(tex, ImVec2(r.xMin(), r.yMin()), ImVec2(r.xMax(), r.yMax()), ImVec2(0, 1), ImVec2(1, 0), color);
        else dl.AddRectFilled(ImVec2(r.xMin(), r.yMin()), ImVec2(r.xMax(), r.yMax()), color);
        return;
    }
    if (fill <= 0) return;
    // Method 0 fills along x and 1 along y; other values go on to the radial fan. With width 200,
    // fill 0.25 and origin 1, x0 moves to 50 pixels before the right edge.
    if (fillMethod == 0 || fillMethod == 1) {
        float x0 = r.xMin(), x1 = r.xMax(), y0 = r.yMin(), y1 = r.yMax();
        if (fillMethod == 0) {
            if (fillOrigin == 1) x0 = x1 - r.width * fill;
            else x1 = x0 + r.width * fill;
        } else {
            // Pixel rows grow downwards: origin 0 (bottom) keeps the lower part.
            if (fillOrigin == 1) y1 = y0 + r.height * fill;
            else y0 = y1 - r.height * fill;
        }
        // Texture coordinates are taken at the cut corners, so a partly filled sprite is cropped
        // rather than squeezed.
        if (sprite) dl.AddImage(tex, ImVec2(x0, y0), ImVec2(x1, y1), uvAt(x0, y0), uvAt(x1, y1), color);
        else dl.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), color);
        return;
    }
    // Radial: a fan from the centre, each spoke cut at the rectangle's edge.
    ImVec2 c(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    const float starts[4] = {90, 0, 270, 180};  // bottom, right, top, left in screen angles (y down)
    float start = starts[std::clamp(fillOrigin, 0, 3)] * Mathf::Deg2Rad;
    // With y pointing down, growing angles turn clockwise on screen.
    float sweep = fill * 2 * Mathf::PI * (clockwise ? 1.0f : -1.0f);
    // A full circle gets 64 steps and a small piece at least 4: fill 0.5 gives 32, fill 0.01 gives
    // 4.
    int steps = std::max(4, static_cast<int>(std::ceil(fill * 64)));
    std::vector<ImVec2> pts;
    pts.push_back(c);
    for (int i = 0; i <= steps; ++i) {
        float a = start + sweep * static_cast<float>(i) / static_cast<float>(steps);
        float dx = std::cos(a), dy = std::sin(a);
        // Distances along the spoke to the side edges and to the top or bottom edge; the nearer
        // one is where it leaves the rectangle. A spoke parallel to a pair of edges gets FLT_MAX,
        // so the other distance decides.
        float tx = std::fabs(dx) > 1e-6f ? r.width * 0.5f / std::fabs(dx) : FLT_MAX;
        float ty = std::fabs(dy) > 1e-6f ? r.height * 0.5f / std::fabs(dy) : FLT_MAX;
        float t = std::min(tx, ty);
        pts.push_back(ImVec2(c.x + dx * t, c.y + dy * t));
    }
    dl.PushTextureID(sprite ? tex : nullptr);
    // Solid shapes sample the atlas's white pixel, which leaves their colour unchanged.
    ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    // The centre plus steps + 1 rim points make one triangle per step: 32 steps give 34 points and
    // 32 triangles. The reserved counts must match what the loop writes.
    int tris = static_cast<int>(pts.size()) - 2;
    dl.PrimReserve(tris * 3, tris * 3);
    for (int i = 0; i < tris; ++i)
        for (int k : {0, i + 1, i + 2}) {
            ImVec2 p = pts[static_cast<size_t>(k)];
            dl.PrimWriteVtx(p, sprite ? uvAt(p.x, p.y) : white, color);
            // Writing a vertex has already advanced the counter, so the vertex just written is one
            // behind it.
            dl.PrimWriteIdx(static_cast<ImDrawIdx>(dl._VtxCurrentIdx - 1));
        }
    dl.PopTextureID();
}

// Text advances by the same height per line, so measured and drawn heights agree.
float UiPainter::LineHeight(float sizePx) const { return sizePx; }

float UiPainter::TextWidth(const std::string& utf8, float sizePx) const {
    return impl->font->CalcTextSizeA(sizePx, FLT_MAX, 0, utf8.data(), utf8.data() + utf8.size()).x;
}

void UiPainter::Text(const std::string& text, const Rect& r, float sizePx, uint32_t color, int alignment, bool wrap) {
    Impl& m = *impl;
    // Zero-width spaces mark break points in translated texts; the font has no glyph for them.
    static const std::string kZeroWidthSpace = "\u200B";
    std::string stripped;
    const bool hasZws = text.find(kZeroWidthSpace) != std::string::npos;
    if (hasZws) {
        stripped.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            if (text.compare(i, kZeroWidthSpace.size(), kZeroWidthSpace) == 0) i += kZeroWidthSpace.size();
            else stripped += text[i++];
        }
    }
    // The lines below keep pointers into this string, so it must stay unchanged until they are
    // drawn.
    const std::string& utf8 = hasZws ? stripped : text;
    if (sizePx <= 0.5f || utf8.empty()) return;
    NextWidget();
    ImFont* f = m.font;
    const float scale = sizePx / f->FontSize;
    struct Line {
        const char* b;
        const char* e;
    };
    std::vector<Line> lines;
    const char* s = utf8.data();
    const char* end = s + utf8.size();
    // `<=` keeps the empty line after a final newline: "a\n" gives two lines. The do loop likewise
    // stores one line for an empty paragraph, so blank lines take up height.
    while (s <= end) {
        const char* nl = static_cast<const char*>(memchr(s, '\n', static_cast<size_t>(end - s)));
        const char* pe = nl ? nl : end;
        const char* p = s;
        do {
            const char* cut = wrap && r.width > 0 ? f->CalcWordWrapPositionA(scale, p, pe, r.width) : pe;
            if (cut == p && p < pe) ++cut;  // a glyph wider than the box still has to go somewhere
            lines.push_back({p, cut});
            p = cut;
            while (p < pe && *p == ' ') ++p;
        } while (p < pe);
        if (!nl) break;
        s = nl + 1;
    }
    // Alignment counts row by row through a 3 by 3 grid: 5 gives column 2 and row 1, right and
    // vertically centred.
    const int col = alignment % 3, row = alignment / 3;
    const float lineH = sizePx;
    const float total = lineH * static_cast<float>(lines.size());
    float y = row == 0 ? r.y : row == 1 ? r.y + (r.height - total) * 0.5f : r.y + r.height - total;
    for (const Line& l : lines) {
        float w = f->CalcTextSizeA(sizePx, FLT_MAX, 0, l.b, l.e).x;
        float x = col == 0 ? r.x : col == 1 ? r.x + (r.width - w) * 0.5f : r.x + r.width - w;
        m.list->AddText(f, sizePx, ImVec2(std::floor(x), std::floor(y)), color, l.b, l.e);
        y += lineH;
    }
}

void UiPainter::End(UiDrawList& out) {
    Impl& m = *impl;
    ImDrawList& dl = *m.list;
    out.vertices.clear();
    out.indices.clear();
    out.commands.clear();
    out.vertices.reserve(static_cast<size_t>(dl.VtxBuffer.Size));
    for (const ImDrawVert& v : dl.VtxBuffer) {
        UiVertex u;
        u.position = Vector2(v.pos.x, v.pos.y);
        u.uv = Vector2(v.uv.x, v.uv.y);
        u.color = v.col;
        out.vertices.push_back(u);
    }
    for (const ImDrawCmd& c : dl.CmdBuffer) {
        if (c.UserCallback || c.ElemCount == 0) continue;
        UiDrawCommand cmd;
        cmd.texture = static_cast<const Texture*>(c.TextureId);
        cmd.clipMinX = c.ClipRect.x;
        cmd.clipMinY = c.ClipRect.y;
        cmd.clipMaxX = c.ClipRect.z;
        cmd.clipMaxY = c.ClipRect.w;
        // Taken before this command's indices are appended: commands of 6 and 12 indices start at
        // 0 and 6.
        cmd.indexOffset = static_cast<uint32_t>(out.indices.size());
        cmd.indexCount = c.ElemCount;
        // Absolute indices: OpenGL ES 3.0 has no base-vertex draws.
        for (unsigned i = 0; i < c.ElemCount; ++i) out.indices.push_back(dl.IdxBuffer[static_cast<int>(c.IdxOffset + i)] + c.VtxOffset);
        out.commands.push_back(cmd);
    }
    // Closes the frame that Begin opened, which ImGui requires before the next NewFrame.
    // ImGui::Render is not needed, as the output comes from the separate list.
    ImGui::EndFrame();
}
