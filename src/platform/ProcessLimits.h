#pragma once
// The process's share of descriptors: every connection, open file and worker
// hand-off takes one, and the system refuses new ones beyond the soft limit.
namespace platform {

// Raises the soft limit of open descriptors to the hard limit (the most an
// ordinary process may ask for), so a node that serves many peers is not
// stopped by the common low default. Returns the soft limit now in force, or
// -1 when there is none or it cannot be read.
long RaiseDescriptorLimit();
// The soft limit in force, or -1 as above.
long DescriptorLimit();
// The descriptors this process holds now, or -1 when they cannot be counted.
int CountOpenDescriptors();

} // namespace platform
