/*
 * Defines the program's single hook table, whose entries start null.
 */
#include "engine/object_draw_hooks.h"

CObjectDrawHooks g_ObjectDrawHooks;
