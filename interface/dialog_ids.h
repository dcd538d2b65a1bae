#pragma once
// The settings dialog's resources: its template, controls and texts. Plain
// numbers, for the resource compiler as much as for the code.

#define IDD_SETTINGS 100

#define IDC_DIR 1001
#define IDC_BROWSE 1002
#define IDC_TOOL_LINE 1003
#define IDC_TOOL_FORMATS 1004
#define IDC_MAXMB 1005
#define IDC_CACHEMB 1006
#define IDC_EXT 1007
#define IDC_TAR 1008
#define IDC_INI_PATH 1009

#define IDS_OPENS 2001
#define IDS_NO_LZMA 2002
#define IDS_NO_ZLIB 2003
#define IDS_NO_TOOL 2004
#define IDS_BAD_DIR 2005
#define IDS_BAD_MAXMB 2006
#define IDS_BAD_CACHEMB 2007
#define IDS_BAD_EXT 2008
#define IDS_BAD_TAR 2009
#define IDS_CANNOT_SAVE 2010
#define IDS_ABOUT 2011
#define IDS_ABOUT_TITLE 2012
#define IDS_BROWSE_TITLE 2013
#define IDS_SETTINGS_TITLE 2014
