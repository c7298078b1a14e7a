/* Identifiers of the resources in Runner.rc that the program's code loads. */
#ifndef TORQUENIX_RESOURCE_H
#define TORQUENIX_RESOURCE_H

#define IDI_APP_ICON 101

/* The close confirmation's question and caption, in the string table. */
#define IDS_CLOSE_QUESTION 1000
#define IDS_CLOSE_CAPTION 1001
/* The question's second line when a downloaded update is installed at the close; %1 is its version. */
#define IDS_CLOSE_UPDATE_READY 1002

/* What the first copy tells the user when it cannot start (runner/support/start_failure.h). */
#define IDS_START_FAILURE_SINGLE_INSTANCE 1010
#define IDS_START_FAILURE_WINDOW 1011
#define IDS_START_FAILURE_APPLICATION_FILE 1012
#define IDS_START_FAILURE_ENGINE 1013
#define IDS_START_FAILURE_SYSTEM_ERROR 1014

#endif
