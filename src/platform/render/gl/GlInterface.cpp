// The interface: the font atlas, interface textures gathered into array sheets, and the overlay's draw.
#include <algorithm>
#include <cstddef>
#include <unordered_map>

#include "platform/render/UiBatcher.h"
#include "platform/render/gl/GlBackendState.h"

using namespace glbackend;

// Fills the sheet that DrawUi uses for commands without a texture. A later call replaces the image
// under the same texture name, while input whose byte count is not one per pixel is ignored and
// keeps the atlas already there.
void GlRenderBackend::SetUiFontAtlas(int width, int height, const std::vector<uint8_t>& alpha) {
    if (!*contextAlive || width <= 0 || height <= 0 || alpha.size() != static_cast<size_t>(width) * height) return;
    Impl& g = *impl;
    Impl::UiSheet& font = g.fontSheet;
    if (!font.tex) glGenTextures(1, &font.tex);
    font.width = width;
    font.height = height;
    font.capacity = 1;
    font.alphaOnly = true;
    glBindTexture(GL_TEXTURE_2D_ARRAY, font.tex);
    // Rows are tightly packed single bytes. Under the usual alignment of 4, GL would read a row of
    // width 5 as 8 bytes and skew the glyphs.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_R8, width, height, 1, 0, GL_RED, GL_UNSIGNED_BYTE, alpha.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Only level 0 is uploaded, so the filter must not ask for mip levels; GL would treat the
    // texture as incomplete.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Draws the list over the finished frame image and returns the number of draw calls made. It works
// on a copy because merging rewrites commands and indices. Layers are assigned before the merge,
// since a joined draw afterwards names just its first texture. They stay matched to their vertices
// because the merge moves indices and not vertices.
int GlRenderBackend::DrawUi(const UiDrawList& in, int width, int height) {
    if (!*contextAlive || !impl->haveFrame || in.commands.empty() || in.vertices.empty()) return 0;
    Impl& g = *impl;
    // Each vertex learns its texture's layer; commands whose textures share a sheet then join.
    UiDrawList list = in;
    std::vector<float> layers(list.vertices.size(), 0.0f);
    // Remembers each texture's slot for this call, so the layer pass, the merge and the draw loop
    // agree on it and UiSlotFor runs once per texture.
    std::unordered_map<const Texture*, Impl::UiSlot> slots;
    auto slotOf = [&](const Texture* t) -> Impl::UiSlot {
        // Without a texture the command samples the font atlas, or the white pixel until an atlas
        // has been set.
        if (!t) return {g.fontSheet.tex ? &g.fontSheet : &g.whiteSheet, 0};
        auto it = slots.find(t);
        if (it == slots.end()) it = slots.emplace(t, g.UiSlotFor(t)).first;
        return it->second;
    };
    for (const UiDrawCommand& c : list.commands) {
        // The sum is taken in size_t so that a large 32-bit offset cannot wrap round and pass the
        // test. The draw loop repeats it.
        if (static_cast<size_t>(c.indexOffset) + c.indexCount > list.indices.size()) continue;
        const Impl::UiSlot slot = slotOf(c.texture);
        for (uint32_t k = c.indexOffset; k < c.indexOffset + c.indexCount; ++k)
            if (list.indices[k] < layers.size()) layers[list.indices[k]] = static_cast<float>(slot.layer);
    }
    UiBatcher::Merge(list, [&](const Texture* t) -> const void* { return slotOf(t).sheet; });

    glBindFramebuffer(GL_FRAMEBUFFER, g.frame.fbo);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up: 0.5 drawn over 0.5 gives 0.5 + 0.5 * 0.5
    // = 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(g.ui);
    glUniform2f(glGetUniformLocation(g.ui, "uScreen"), static_cast<float>(width), static_cast<float>(height));
    glUniform1i(glGetUniformLocation(g.ui, "uTex"), 0);
    GLint alphaOnly = glGetUniformLocation(g.ui, "uAlphaOnly");
    glBindVertexArray(g.dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.dynVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(UiVertex)), list.vertices.data(),
                 GL_STREAM_DRAW);
    // The index buffer binding is stored in the vertex array, so the array has to be bound first.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.dynIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.indices.size() * sizeof(uint32_t)),
                 list.indices.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, color)));
    // glVertexAttribPointer records the buffer bound at that moment, so attribute 3 reads one
    // float per vertex from this buffer while 0 to 2 keep reading the interleaved one.
    glBindBuffer(GL_ARRAY_BUFFER, g.uiLayerVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(layers.size() * sizeof(float)), layers.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(float), nullptr);
    glActiveTexture(GL_TEXTURE0);
    int calls = 0;
    for (const UiDrawCommand& c : list.commands) {
        if (c.indexCount == 0 || static_cast<size_t>(c.indexOffset) + c.indexCount > list.indices.size()) continue;
        int x0 = static_cast<int>(std::max(0.0f, c.clipMinX)), y0 = static_cast<int>(std::max(0.0f, c.clipMinY));
        // Limited to the target while still a float, because a very large clip value would not fit
        // an int.
        int x1 = static_cast<int>(std::min(static_cast<float>(width), c.clipMaxX));
        int y1 = static_cast<int>(std::min(static_cast<float>(height), c.clipMaxY));
        // An empty clip rectangle shows nothing, and glScissor rejects a negative width or height.
        if (x1 <= x0 || y1 <= y0) continue;
        // Clip rectangles count y from the top and glScissor from the bottom. At height 600, a
        // clip from 100 to 150 starts at 450 and is 50 high.
        glScissor(x0, height - y1, x1 - x0, y1 - y0);
        Impl::UiSheet& sheet = *slotOf(c.texture).sheet;
        glUniform1i(alphaOnly, sheet.alphaOnly ? 1 : 0);
        g.BindUiSheet(sheet);
        // The offset is in bytes, so a command starting at index 6 passes 24.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(c.indexOffset) * sizeof(uint32_t)));
        ++calls;
    }
    // Particles share this vertex array and read no layers.
    glDisableVertexAttribArray(3);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    // Puts the alpha factors back in line with the colour factors, so the separate ones do not
    // carry over into later blending.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(0);
    return calls;
}

// Finds the layer holding a texture, or gives it one, and uploads the pixels if they are new or
// changed. It tries the texture's own layer first, then one long unused, then a new sheet. A
// texture whose pixels do not match its size gets the white pixel, which keeps the upload from
// reading past the data.
GlRenderBackend::Impl::UiSlot GlRenderBackend::Impl::UiSlotFor(const Texture* t) {
    if (!t || t->width <= 0 || t->height <= 0 ||
        t->pixels.size() != static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4)
        return {&whiteSheet, 0};
    // All layers of an array texture share one size, filter and wrap mode. A texture that changes
    // one of these therefore moves to another sheet, and its old layer falls free with time.
    auto fits = [&](const UiSheet& s) {
        return s.width == t->width && s.height == t->height && s.filter == t->filterMode && s.wrap == t->wrapMode;
    };
    UiSheet* sheet = nullptr;
    int layer = -1;
    for (auto& s : uiSheets) {
        if (!fits(*s)) continue;
        // Only the address is compared, since the remembered texture may no longer exist. If a new
        // texture reuses that address, its version differs and the upload below replaces the
        // pixels.
        for (size_t i = 0; i < s->layers.size() && layer < 0; ++i)
            if (s->layers[i].texture == t) sheet = s.get(), layer = static_cast<int>(i);
        if (layer >= 0) break;
    }
    if (layer < 0) {
        // A layer whose texture has not been drawn for a while is taken over; its texture may be gone.
        for (auto& s : uiSheets) {
            if (!fits(*s)) continue;
            // New layers start with lastUsed at -121, so even at frame 0 the difference is 121,
            // above 120, and they count as free. A layer used in this frame has a difference of 0
            // and cannot be taken from a command still to be drawn.
            for (size_t i = 0; i < s->layers.size() && layer < 0; ++i)
                if (frameNo - s->layers[i].lastUsed > kEvictAfterFrames) sheet = s.get(), layer = static_cast<int>(i);
            if (layer >= 0) break;
        }
        if (layer < 0) {
            auto fresh = std::make_unique<UiSheet>();
            fresh->width = t->width;
            fresh->height = t->height;
            fresh->filter = t->filterMode;
            fresh->wrap = t->wrapMode;
            // Small sprites share a sheet; a big image gets one of its own.
            const size_t bytes = static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4;
            // As many layers as fit in 4 MiB, from 1 to 16: a 64x64 image gets 16, 512x512 gets 4,
            // and 1024x1024 or larger gets 1.
            fresh->capacity = static_cast<int>(std::clamp<size_t>((4u << 20) / std::max<size_t>(bytes, 1), 1, 16));
            fresh->layers.resize(static_cast<size_t>(fresh->capacity));
            glGenTextures(1, &fresh->tex);
            glBindTexture(GL_TEXTURE_2D_ARRAY, fresh->tex);
            // Reserves room for all layers without filling them; each is written when a texture
            // takes it.
            glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, t->width, t->height, fresh->capacity, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
            const bool point = t->filterMode == FilterMode::Point;
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER,
                            point ? GL_NEAREST_MIPMAP_NEAREST
                                  : t->filterMode == FilterMode::Bilinear ? GL_LINEAR_MIPMAP_NEAREST
                                                                          : GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
            const GLint wrap = t->wrapMode == WrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, wrap);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, wrap);
            sheet = fresh.get();
            layer = 0;
            // Slots hold plain pointers to sheets. They survive growth of this list because it
            // moves the owning pointers and not the sheets.
            uiSheets.push_back(std::move(fresh));
        }
    }
    UiSheet::Layer& l = sheet->layers[static_cast<size_t>(layer)];
    // The version catches edits to a texture that already has its layer.
    if (l.texture != t || l.version != t->version()) {
        glBindTexture(GL_TEXTURE_2D_ARRAY, sheet->tex);
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, t->width, t->height, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        t->pixels.data());
        l.texture = t;
        l.version = t->version();
        // Mip levels are left for BindUiSheet, because glGenerateMipmap works on all layers at
        // once and several uploads can then share one run.
        sheet->mipsStale = true;
    }
    // Set on each lookup, changed or not, which keeps a texture in steady use from losing its
    // layer.
    l.lastUsed = frameNo;
    return {sheet, layer};
}

// Binds a sheet for drawing and brings its mip levels up to date first if a layer was written
// since the last time. DrawUi has looked up every slot by then, so layers filled for this list are
// included.
void GlRenderBackend::Impl::BindUiSheet(UiSheet& sheet) {
    glBindTexture(GL_TEXTURE_2D_ARRAY, sheet.tex);
    // These two sheets are not filled by UiSlotFor and get no mip levels here.
    if (&sheet == &whiteSheet || &sheet == &fontSheet) return;
    if (sheet.mipsStale) glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    // Interface images keep their full resolution whatever the texture quality: a blurred icon or
    // button helps no weak device, while the world's textures are where the memory goes.
    sheet.mipsStale = false;
}
