#pragma once
// Who else may put a file in a folder: the one judgement every part that
// finds a file at a name asks before it takes that file for its own (plays
// it, writes into it, removes it, follows it). A file found at a name in a
// folder another user may write may be any file moved there.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace kx {

// Whether a user other than this one may put a file at a name in the folder
// (as fstat told it): a folder of another owner's; one every user may
// write; or one its group may write whose group holds a user other than
// this one (see groupHoldsUserBesides: any group but this user's private
// group). Sticky or not. Anything that cannot be told (no folder, a group
// that cannot be looked up) counts as a folder another user may write.
bool othersMayPutFilesIn(const struct stat& folder);

// The same judgement for the folder reached by the handle `folder` (one
// opened with O_PATH will do), which also reads the folder's access list:
// one that lets further users or groups write it (its mask, shown in the
// group bits, lets them) counts as a folder another user may write, as does
// a list that cannot be read. Every folder on disk is judged so; the form
// above tells what the mode alone says.
bool othersMayPutFilesInFolder(int folder);

// The same judgement for the folder of `path` (its link followed); also
// true when the folder cannot be reached.
bool othersMayWriteInFolderOf(const std::string& path);

// Whether a user other than this one and the folder's owner may put a file
// at a name in the folder (as fstat told it): one every user may write, or
// one its group may write whose group holds such a user. A link another
// user of such a folder put there is not followed.
bool usersBesideOwnerMayPutFilesIn(const struct stat& folder);
// The same for the folder reached by the handle, its access list read as
// othersMayPutFilesInFolder reads it.
bool usersBesideOwnerMayPutFilesInFolder(int folder);

// Whether a user other than this one may rename or remove this user's files
// in the folder reached by the handle: a file of this user's found at a name
// there may be any file of theirs moved to it. Its owner, when another user
// (not the superuser), may, sticky or not; without the sticky bit, so may
// every user the folder lets put a file in it besides its owner (every user;
// its group, when it holds such a user; or its access list:
// usersBesideOwnerMayPutFilesInFolder). With it, no one else may. True when
// the folder cannot be told.
bool othersMayRenameInFolder(int folder);

// Whether every user may rename or remove what is in the folder (as fstat
// told it): it is a folder every user may write, without the sticky bit.
bool everyUserMayRenameIn(const struct stat& folder);

// Whether only this user may rename or remove this user's entries in the
// folder (as fstat told it): the folder is this user's, and either no other
// user may put a file in it (`othersMayPutFiles`, the judgement above with
// its access list read) or it is sticky.
bool onlyYouRenameYourEntriesIn(const struct stat& folder, bool othersMayPutFiles);

// Whether a user other than its owner may write into the file held by the
// handle: every user may; its group may, and holds a user other than the
// owner; or its access list lets a further user or group write it (or
// cannot be read). True when the file cannot be told.
bool othersMayWriteInto(int file);

// Whether the group holds a user other than `one` and `other`: false only
// for the private group of one of them (that user's primary group, bearing
// that user's name) that lists no other member (the umask 002 makes the
// user's folders 0775 of that group). Whose primary group any other group
// is cannot be told: the list of every user is not read whole everywhere
// (a directory service may list only some users, or none), and a user it
// leaves out may have the group as their primary group. So that list is
// never read, and any other group counts as holding another user, as does
// a group, a user or a listed member that cannot be looked up (a second
// user given the private group as their primary group, or a second group
// bearing its number that lists another user, is not seen). The
// answers read are kept for the process while the local lists of users and
// groups stand as they were read: an edit of either drops them.
bool groupHoldsUserBesides(gid_t group, uid_t one, uid_t other);

}  // namespace kx
