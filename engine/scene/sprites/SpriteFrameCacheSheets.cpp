// Reading sprite sheets: a property-list dictionary with "frames" (frame name → frame dictionary, in
// one of four layouts) and optional "metadata" ("format", "size", "textureFileName",
// "pixelFormat"). Rectangles, points and sizes are strings such as {{x,y},{w,h}} in texture pixels.

#include "scene/sprites/SpriteFrameCache.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "core/files/FileUtils.h"
#include "renderer/Image.h"
#include "renderer/NinePatchImageParser.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/sprites/PolygonInfo.h"
#include "scene/sprites/SpriteFrame.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <utility>

namespace qf {

namespace {

struct PixelFormatName {
    const char* name;
    Texture2D::PixelFormat format;
};

// The metadata's "pixelFormat" names.
const PixelFormatName kPixelFormatNames[] = {
    {"RGBA8888", Texture2D::PixelFormat::RGBA8888},
    {"RGBA4444", Texture2D::PixelFormat::RGBA4444},
    {"RGB5A1", Texture2D::PixelFormat::RGB5A1},
    {"RGBA5551", Texture2D::PixelFormat::RGB5A1},
    {"RGB565", Texture2D::PixelFormat::RGB565},
    {"A8", Texture2D::PixelFormat::A8},
    {"ALPHA", Texture2D::PixelFormat::A8},
    {"I8", Texture2D::PixelFormat::I8},
    {"AI88", Texture2D::PixelFormat::AI88},
    {"ALPHA_INTENSITY", Texture2D::PixelFormat::AI88},
    {"RGB888", Texture2D::PixelFormat::RGB888},
};

// Where a frame lies in the texture, in pixels.
struct FrameGeometry {
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
};

const Value& valueOf(const ValueMap& map, const char* key)
{
    const auto found = map.find(key);
    return found == map.end() ? Value::Null : found->second;
}

std::string stringOf(const ValueMap& map, const char* key)
{
    return valueOf(map, key).asString();
}

bool hasKey(const ValueMap& map, const char* key)
{
    return map.find(key) != map.end();
}

// The sheet's metadata; empty when it has none or it is no dictionary.
const ValueMap& metadataOf(const ValueMap& dict)
{
    static const ValueMap kNoMetadata;
    const Value& metadata = valueOf(dict, "metadata");
    if (metadata.getType() == Value::Type::MAP) {
        return metadata.asValueMap();
    }
    if (!metadata.isNull()) {
        log("SpriteFrameCache: the sprite sheet's \"metadata\" is not a dictionary; it is ignored");
    }
    return kNoMetadata;
}

// The sheet's frames; null (logged) when it has none or they are no dictionary.
const ValueMap* framesOf(const ValueMap& dict)
{
    const Value& frames = valueOf(dict, "frames");
    if (frames.getType() != Value::Type::MAP) {
        log("SpriteFrameCache: the sprite sheet has no \"frames\" dictionary; it adds no frames");
        return nullptr;
    }
    return &frames.asValueMap();
}

void readFormat0(const ValueMap& frame, FrameGeometry* geometry)
{
    geometry->rect = Rect(valueOf(frame, "x").asFloat(), valueOf(frame, "y").asFloat(),
                          valueOf(frame, "width").asFloat(), valueOf(frame, "height").asFloat());
    geometry->offset = Vec2(valueOf(frame, "offsetX").asFloat(), valueOf(frame, "offsetY").asFloat());
    geometry->originalSize = Size(static_cast<float>(std::abs(valueOf(frame, "originalWidth").asInt())),
                                  static_cast<float>(std::abs(valueOf(frame, "originalHeight").asInt())));
}

void readFormat1(const ValueMap& frame, FrameGeometry* geometry)
{
    geometry->rect = RectFromString(stringOf(frame, "frame"));
    geometry->offset = PointFromString(stringOf(frame, "offset"));
    geometry->originalSize = SizeFromString(stringOf(frame, "sourceSize"));
}

void readFormat2(const ValueMap& frame, FrameGeometry* geometry)
{
    readFormat1(frame, geometry);
    geometry->rotated = valueOf(frame, "rotated").asBool();
}

void readFormat3(const ValueMap& frame, FrameGeometry* geometry)
{
    geometry->rect.origin = RectFromString(stringOf(frame, "textureRect")).origin;
    geometry->rect.size = SizeFromString(stringOf(frame, "spriteSize"));
    geometry->rotated = valueOf(frame, "textureRotated").asBool();
    geometry->offset = PointFromString(stringOf(frame, "spriteOffset"));
    geometry->originalSize = SizeFromString(stringOf(frame, "spriteSourceSize"));
}

// By the metadata's "format".
using FrameReader = void (*)(const ValueMap& frame, FrameGeometry* geometry);
const FrameReader kFrameReaders[] = {readFormat0, readFormat1, readFormat2, readFormat3};
constexpr int kFormatCount = static_cast<int>(sizeof(kFrameReaders) / sizeof(kFrameReaders[0]));
constexpr int kMeshFormat = 3;

// The format of the sheet's frames; -1 (logged) for a layout outside 0 to 3.
int formatOf(const ValueMap& metadata)
{
    const int format = valueOf(metadata, "format").asInt();
    if (format < 0 || format >= kFormatCount) {
        log("SpriteFrameCache: sprite sheet format %d is not one of 0 to 3; its frames are skipped", format);
        return -1;
    }
    return format;
}

Texture2D* loadTexture(const std::string& texturePath, const ValueMap& metadata)
{
    TextureCache* textureCache = Director::getInstance()->getTextureCache();
    const std::string formatName = stringOf(metadata, "pixelFormat");
    for (const PixelFormatName& entry : kPixelFormatNames) {
        if (formatName == entry.name) {
            const Texture2D::PixelFormat previous = Texture2D::getDefaultAlphaPixelFormat();
            Texture2D::setDefaultAlphaPixelFormat(entry.format);
            Texture2D* texture = textureCache->addImage(texturePath);
            Texture2D::setDefaultAlphaPixelFormat(previous);
            return texture;
        }
    }
    return textureCache->addImage(texturePath);
}

// The picture a nine-patch frame's insets are read from, loaded once per sheet.
class NinePatchSource {
public:
    explicit NinePatchSource(std::string path) : _path(std::move(path)) {}

    Image* image()
    {
        if (!_tried) {
            _tried = true;
            auto* image = new (std::nothrow) Image();
            if (image && image->initWithImageFile(_path)) {
                _image = image;
            } else {
                log("SpriteFrameCache: the nine-patch insets cannot be read from \"%s\"", _path.c_str());
            }
            if (image) {
                image->release();
            }
        }
        return _image;
    }

private:
    std::string _path;
    RefPtr<Image> _image;
    bool _tried = false;
};

} // namespace

std::vector<int> SpriteFrameCache::parseIntegerList(const std::string& text)
{
    std::vector<int> integers;
    size_t start = 0;
    for (;;) {
        const size_t space = text.find(' ', start);
        const std::string piece = text.substr(start, space == std::string::npos ? std::string::npos : space - start);
        errno = 0;
        const long value = std::strtol(piece.c_str(), nullptr, 10);
        integers.push_back(errno == ERANGE || value > INT_MAX || value < INT_MIN ? 0 : static_cast<int>(value));
        if (space == std::string::npos) {
            return integers;
        }
        start = space + 1;
    }
}

std::string SpriteFrameCache::texturePathOfSheet(const ValueMap& dict, const std::string& plist)
{
    const std::string textureFileName = stringOf(metadataOf(dict), "textureFileName");
    if (!textureFileName.empty()) {
        FileUtils* files = FileUtils::getInstance();
        return files ? files->fullPathFromRelativeFile(textureFileName, plist) : textureFileName;
    }
    // The extension of the file name, not a dot in a folder's name.
    const size_t dot = plist.find_last_of('.');
    const size_t slash = plist.find_last_of('/');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? plist.substr(0, dot) : plist) + ".png";
}

bool SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& dict, const std::string& texturePath,
                                                     const std::vector<FileSource>& sources)
{
    // A texture that does not load says why itself.
    Texture2D* texture = loadTexture(texturePath, metadataOf(dict));
    if (!texture) {
        return false;
    }
    addSpriteFramesWithDictionary(dict, texture, sources);
    return true;
}

void SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& dict, Texture2D* texture,
                                                     const std::vector<FileSource>& sources)
{
    const ValueMap* frames = framesOf(dict);
    const ValueMap& metadata = metadataOf(dict);
    const int format = formatOf(metadata);
    if (!frames || format < 0) {
        return;
    }
    Size textureSize = SizeFromString(stringOf(metadata, "size"));
    if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
        // Mesh texture coordinates are relative to it: the texture's own size stands in.
        textureSize = Size(static_cast<float>(texture->getPixelsWide()), static_cast<float>(texture->getPixelsHigh()));
    }
    NinePatchSource ninePatch(Director::getInstance()->getTextureCache()->getTextureFilePath(texture));

    for (const auto& entry : *frames) {
        const std::string& name = entry.first;
        if (_spriteFrames.at(name)) {
            continue;
        }
        SpriteFrame* frame = createFrame(name, entry.second, format, texture);
        if (!frame) {
            continue;
        }
        const ValueMap& frameDict = entry.second.asValueMap();
        if (format == kMeshFormat && hasKey(frameDict, "vertices")) {
            PolygonInfo info;
            if (initializePolygonInfo(textureSize, SizeFromString(stringOf(frameDict, "spriteSourceSize")),
                                      stringOf(frameDict, "vertices"), stringOf(frameDict, "verticesUV"),
                                      stringOf(frameDict, "triangles"), &info)) {
                frame->setPolygonInfo(info);
            } else {
                log("SpriteFrameCache: the sprite frame \"%s\" is drawn without its mesh", name.c_str());
            }
        }
        if (format == kMeshFormat && hasKey(frameDict, "anchor")) {
            frame->setAnchorPoint(PointFromString(stringOf(frameDict, "anchor")));
        }
        if (NinePatchImageParser::isNinePatchFileName(name)) {
            if (Image* image = ninePatch.image()) {
                NinePatchImageParser parser(image, frame->getRectInPixels(), frame->isRotated());
                texture->setCapInsetsForFrame(frame, parser.computeCapInsets());
            }
        }
        storeFrame(name, frame, sources);
    }
}

void SpriteFrameCache::reloadSpriteFramesWithDictionary(const ValueMap& dict, Texture2D* texture,
                                                        const std::vector<FileSource>& sources)
{
    const ValueMap* frames = framesOf(dict);
    const int format = formatOf(metadataOf(dict));
    if (!frames || format < 0) {
        return;
    }
    for (const auto& entry : *frames) {
        forgetFrames({entry.first});
        if (SpriteFrame* frame = createFrame(entry.first, entry.second, format, texture)) {
            storeFrame(entry.first, frame, sources);
        }
    }
}

SpriteFrame* SpriteFrameCache::createFrame(const std::string& name, const Value& frameValue, int format,
                                           Texture2D* texture)
{
    if (frameValue.getType() != Value::Type::MAP) {
        log("SpriteFrameCache: the sprite frame \"%s\" is not a dictionary; it is skipped", name.c_str());
        return nullptr;
    }
    const ValueMap& frameDict = frameValue.asValueMap();
    if (format == kMeshFormat) {
        registerAliases(frameDict, name);
    }
    FrameGeometry geometry;
    kFrameReaders[format](frameDict, &geometry);
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, geometry.rect, geometry.rotated, geometry.offset,
                                                        geometry.originalSize);
    if (!frame) {
        log("SpriteFrameCache: no memory for the sprite frame \"%s\"", name.c_str());
    }
    return frame;
}

void SpriteFrameCache::registerAliases(const ValueMap& frameDict, const std::string& name)
{
    const Value& aliases = valueOf(frameDict, "aliases");
    if (aliases.getType() != Value::Type::VECTOR) {
        return;
    }
    for (const Value& alias : aliases.asValueVector()) {
        const std::string aliasName = alias.asString();
        if (!aliasName.empty()) {
            _spriteFramesAliases[aliasName] = Value(name);
        }
    }
}

bool SpriteFrameCache::initializePolygonInfo(const Size& textureSize, const Size& sourceSize,
                                             const std::string& vertices, const std::string& verticesUV,
                                             const std::string& triangles, PolygonInfo* info)
{
    const std::vector<int> positions = parseIntegerList(vertices);
    const std::vector<int> coordinates = parseIntegerList(verticesUV);
    const std::vector<int> indices = parseIntegerList(triangles);
    const size_t vertexCount = positions.size() / 2;
    if (vertexCount == 0 || vertexCount > 65536 || coordinates.size() / 2 != vertexCount) {
        log("SpriteFrameCache: a mesh has %zu vertices and %zu texture positions", vertexCount,
            coordinates.size() / 2);
        return false;
    }
    if (indices.size() % 3 != 0) {
        log("SpriteFrameCache: a mesh has %zu indices, not three per triangle", indices.size());
        return false;
    }
    for (const int index : indices) {
        if (index < 0 || static_cast<size_t>(index) >= vertexCount) {
            log("SpriteFrameCache: a mesh index %d lies outside its %zu vertices", index, vertexCount);
            return false;
        }
    }

    auto* meshVertices = new (std::nothrow) V3F_C4B_T2F[vertexCount];
    auto* meshIndices = new (std::nothrow) uint16_t[indices.size()];
    if (!meshVertices || !meshIndices) {
        delete[] meshVertices;
        delete[] meshIndices;
        log("SpriteFrameCache: no memory for a mesh of %zu vertices", vertexCount);
        return false;
    }
    const float factor = Director::getInstance()->getContentScaleFactor();
    for (size_t i = 0; i < vertexCount; ++i) {
        const auto x = static_cast<float>(positions[i * 2]);
        const auto y = static_cast<float>(positions[i * 2 + 1]);
        meshVertices[i].position = Vec3(x / factor, (sourceSize.height - y) / factor, 0.0f);
        meshVertices[i].color = Color4B::WHITE;
        meshVertices[i].texCoords = Tex2F(static_cast<float>(coordinates[i * 2]) / textureSize.width,
                                          static_cast<float>(coordinates[i * 2 + 1]) / textureSize.height);
    }
    for (size_t i = 0; i < indices.size(); ++i) {
        meshIndices[i] = static_cast<uint16_t>(indices[i]);
    }
    info->releaseVertsAndIndices();
    info->triangles.vertices = meshVertices;
    info->triangles.indices = meshIndices;
    info->triangles.vertexCount = static_cast<int>(vertexCount);
    info->triangles.indexCount = static_cast<int>(indices.size());
    info->isVertsOwner = true;
    info->rect = Rect(0.0f, 0.0f, sourceSize.width, sourceSize.height);
    return true;
}

} // namespace qf
