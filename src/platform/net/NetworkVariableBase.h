// The untyped side of replicated variables and lists: permissions, dirty state and the wire hooks.
#pragma once

#include "platform/net/ByteReader.h"
#include "platform/net/ByteWriter.h"

class NetworkBehaviour;

enum class NetworkVariableReadPermission { Everyone, Owner };
enum class NetworkVariableWritePermission { Server, Owner };

class NetworkVariableBase {
public:
    NetworkVariableBase(NetworkBehaviour* owner, NetworkVariableReadPermission read,
                        NetworkVariableWritePermission write);
    virtual ~NetworkVariableBase() = default;
    NetworkVariableBase(const NetworkVariableBase&) = delete;
    NetworkVariableBase& operator=(const NetworkVariableBase&) = delete;

    NetworkVariableReadPermission ReadPerm;
    NetworkVariableWritePermission WritePerm;

    bool IsDirty() const { return dirty; }
    void ResetDirty();
    // Whole value, sent with the spawn; reading it raises no events.
    virtual void WriteFull(ByteWriter& w) const = 0;
    virtual bool ReadFull(ByteReader& r) = 0;
    // Changes since the last flush; reading parses everything first, then applies and raises events.
    virtual void WriteDelta(ByteWriter& w) const = 0;
    virtual bool ReadDelta(ByteReader& r) = 0;

protected:
    // True when this peer may write now; logs a warning otherwise. Before the spawn anyone may set the start value.
    bool CanWrite() const;
    bool IsSpawnedAndListening() const;
    bool IsServerSide() const;
    void SetDirty() { dirty = true; }
    virtual void OnResetDirty() {}

    NetworkBehaviour* behaviour;

private:
    bool dirty = false;
};
