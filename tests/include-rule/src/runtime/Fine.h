#pragma once

// A runtime header that includes nothing of ours.
