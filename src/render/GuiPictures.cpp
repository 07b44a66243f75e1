// The game GUI's pictures: texture assets read once into OpenGL textures, with a visible
// stand-in for a file that can't be used.
#include "render/GuiRenderer.h"

#include "engine/picture/Picture.h"
#include "host/World.h"

#include <epoxy/gl.h>
#include <filesystem>
#include <string>
#include <vector>

namespace gloam::render {

namespace {

unsigned Upload(const unsigned char* rgba, int w, int h, bool smooth) {
    unsigned tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return tex;
}

// Reads a picture file into RGBA; empty with `why` set when it can't be used.
std::vector<unsigned char> ReadPicture(const std::filesystem::path& file, int& w, int& h,
                                       std::string& why) {
    Picture picture;
    if (!gloam::ReadPicture(file.string(), picture, why)) return {};
    w = picture.width;
    h = picture.height;
    return std::move(picture.rgba);
}

} // namespace

unsigned GuiRenderer::Texture(World& world, const std::string& name) {
    auto it = textures_.find(name);
    if (it != textures_.end()) return it->second;
    unsigned tex = 0;
    const auto* a = static_cast<const PlainAsset*>(world.assets().Find(name, AssetKind::Texture));
    if (a && !a->file.empty()) {
        int w = 0, h = 0;
        std::string why;
        const auto pixels =
            ReadPicture(std::filesystem::path(world.assets().folder()) / a->file, w, h, why);
        if (!pixels.empty()) {
            tex = Upload(pixels.data(), w, h, true);
        } else {
            // A picture that can't be had shows as a magenta checker, so the fault is seen
            // where it is, and is reported once.
            world.log().Warning("Texture '" + name + "' (" + a->file + "): " + why +
                                "; it is drawn as a magenta checker. Fix the file, or its "
                                "entry under assets.textures in game.json.");
            unsigned char checker[8 * 8 * 4];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    unsigned char* p = checker + (y * 8 + x) * 4;
                    const bool on = (x / 2 + y / 2) % 2 == 0;
                    p[0] = on ? 255 : 20;
                    p[1] = on ? 0 : 20;
                    p[2] = on ? 220 : 20;
                    p[3] = 255;
                }
            tex = Upload(checker, 8, 8, false);
        }
    }
    textures_[name] = tex; // a texture named without a picture file draws as a plain shape
    return tex;
}

} // namespace gloam::render
