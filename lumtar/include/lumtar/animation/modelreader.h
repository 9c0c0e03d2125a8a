#pragma once
// Reads ".lm" model files: an XML "model" element holding meshes, a skeleton, animation clips, a
// layout tree and extension elements. Model files come from anywhere, so every count and index
// in them is checked: a part that does not fit (a list shorter than its count, a vertex or group
// number out of range, a size that is negative or more than its text can hold) is dropped with a
// message and the rest of the model is read.

#include <cstdint>

namespace lumtar {

class Animation;
class Bone;
class LayoutNode;
class Mesh;
class Model;
class Skeleton;
class XMLElement;

namespace ModelReader {

// The model of a file or of XML text; null with a message when the root is not "model".
Model* loadFile(const char* path);
Model* loadData(const char* text);
// These never answer null.
Model* readModel(const XMLElement& element);
Mesh* readMesh(const XMLElement& element);
Skeleton* readSkeleton(const XMLElement& element);
void readBone(const XMLElement& element, Skeleton& skeleton, Bone* parent);
Animation* readAnimation(const XMLElement& element);
LayoutNode* readLayout(const XMLElement& element);
// Up to count numbers from the text; the number read. Integers outside 0 to 65535 end a list of
// shorts like any text that is not a number.
int readFloats(const char* text, int count, float* out);
int readShorts(const char* text, int count, uint16_t* out);

} // namespace ModelReader

} // namespace lumtar
