// Permission tests that hold when the tests run as root: for the life of the object the
// calling thread meets file modes as an ordinary owner does (no read of a file without
// the read bit, no new file in a folder without the write bit).
#pragma once

class OrdinaryFileRights {
public:
    OrdinaryFileRights();
    ~OrdinaryFileRights();
    OrdinaryFileRights(const OrdinaryFileRights&) = delete;
    OrdinaryFileRights& operator=(const OrdinaryFileRights&) = delete;

private:
    bool m_dropped = false;
};
