/* Identifiers of the resources in Runner.rc that the program's code loads. */
#ifndef TORQUENIX_RESOURCE_H
#define TORQUENIX_RESOURCE_H

#define IDI_APP_ICON 101

/* The close confirmation's question and caption, in the string table. */
#define IDS_CLOSE_QUESTION 1000
#define IDS_CLOSE_CAPTION 1001

#endif
