#include "transfer_v7/transfer_window.h"
