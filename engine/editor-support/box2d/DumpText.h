#pragma once

#include <box2d/box2d.h>

#include <string>

// Box2D 2.3 printed its dumps on standard output; 2.4 writes them to "box2d_dump.inl" in the current
// folder and dumps a body or joint only while the world dumps. These give the text and write it to
// standard output instead. Nothing while the world is locked. Main thread only: the world's dump is
// taken with the current folder switched to a private temporary one for the length of the call.
namespace qf::box2d {

std::string worldDumpText(b2World* world);
// The body's or the joint's block of the world's dump (with the world's indices).
std::string bodyDumpText(b2Body* body);
std::string jointDumpText(b2Joint* joint);
void writeDump(const std::string& text);

void dumpBody(b2Body* body);
void dumpJoint(b2Joint* joint);

} // namespace qf::box2d
