#pragma once
// Small system utilities: sounds, opening a document with its program, file
// names, folders and the system version. They hold no state. DoEvents and
// YieldMessageLoop are in message_pump.h; the window helpers in
// window_utilities.h.

#include <QPointer>
#include <functional>
#include <string>
#include <string_view>

class QObject;

namespace kx {

// Plays a wave file without waiting; when it cannot be played, the
// information beep, and when that fails too, the simple beep. Returns 1 when
// the last of these succeeded, else 0.
int MakeSound(std::string_view wavePath);
// As MakeSound, with the wave repeating until the next sound.
int MakeSoundContinuous(std::string_view wavePath);

// Opens a document with the program associated with it; returns a value above
// 32 on success (2: no such file, 31: no program could be started).
int LaunchDocByExtension(std::string_view documentPath);
// The result of LaunchDocForWindow when its window went during the wait.
inline constexpr int kDocumentWindowGone = -1;
// Opens a document for a window: as LaunchDocByExtension, the windows
// repainting while the opener is waited for and the user's input made
// meanwhile dropped (InputDroppedWhileWaiting). When the result is a failure,
// `why` (when given) receives its cause in a sentence. An opener still
// running when that wait ends counts as a success for now, and its verdict is
// asked for while the event loop runs: when it ends with a failure,
// failedLater is called then, on this thread, with its cause. Nothing is
// called once `context` has gone (without a context, the application object).
// A window given as `context` may be closed and destroyed during the wait:
// the result is then kDocumentWindowGone, and the caller, running on behalf
// of that window, must leave it alone.
int LaunchDocForWindow(std::string_view documentPath, std::function<void(const std::string& why)> failedLater,
                       QObject* context = nullptr, std::string* why = nullptr);

// The file name of a path without folder and extension: "c:\data\net.mdb",
// "c:net.mdb" and "net.mdb" give "net"; "c:\data\archive.2012.mdb" gives
// "archive.2012". A dot in the folder is not an extension: "c:\my.dir\file"
// gives "file".
std::string GetFileNameToken(std::string_view path);

// Whether the path names a folder that could become the current folder.
bool IsDirectory(std::string_view path);

// The system version as 8 upper-case hexadecimal digits.
std::string GetOSVersion();

// True for no object and for an object that has been destroyed.
bool IsDestroyed(const QPointer<QObject>& object = {});

// A check of the registry lookup of the word processor that reads nothing:
// shows the information box "Register Test" with "not STRING".
void GetWordPadExeString();

}  // namespace kx
